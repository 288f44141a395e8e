// Turns a sign-in failure into the text the user reads.

const CHECK_CREDENTIALS = 'Login failed. Please check your credentials.';
const INVALID_CREDENTIALS_PREFIX = 'Invalid credentials: ';

const STATUS_RULES: { needles: string[]; text: string }[] = [
  { needles: ['Status: 401', 'Status: 422'], text: CHECK_CREDENTIALS },
  { needles: ['Status: 403'], text: 'Access denied. Your account may not have permission to log in.' },
  {
    needles: ['Status: 500', 'Status: 502', 'Status: 503', 'Status: 504'],
    text: 'Server error. Please try again later or contact support.',
  },
  {
    needles: ['Failed to fetch', 'NetworkError', 'request failed'],
    text: 'Network connection issue. Please check your internet connection and try again.',
  },
];

function textFromServerBody(message: string): string | undefined {
  if (!message.startsWith(INVALID_CREDENTIALS_PREFIX)) return undefined;
  let body = message.slice(INVALID_CREDENTIALS_PREFIX.length);
  const statusAt = body.lastIndexOf(' (Status:');
  if (statusAt >= 0) body = body.slice(0, statusAt);
  let parsed: unknown;
  try {
    parsed = JSON.parse(body.trim());
  } catch {
    return undefined;
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return undefined;
  const { code, message: serverMessage } = parsed as Record<string, unknown>;
  if (code === 'VALIDATION_ERROR' || serverMessage === 'Validation failed') return CHECK_CREDENTIALS;
  if (serverMessage !== undefined && serverMessage !== null && serverMessage !== '') return String(serverMessage);
  return undefined;
}

export function signInErrorText(message: string | undefined | null): string {
  if (!message) return 'An unknown error occurred during sign in.';
  const fromBody = textFromServerBody(message);
  if (fromBody) return fromBody;
  const rule = STATUS_RULES.find((r) => r.needles.some((needle) => message.includes(needle)));
  if (rule) return rule.text;
  let rest = message;
  if (rest.startsWith('Error: ')) rest = rest.slice('Error: '.length);
  if (rest.startsWith(INVALID_CREDENTIALS_PREFIX)) rest = rest.slice(INVALID_CREDENTIALS_PREFIX.length);
  return rest.replace(/\(Status:\s*\d+\)/, '').trim();
}
