// Front-end settings fixed at build time. Each may be replaced by an environment variable of the same name.
export const configDefaults = {
  EMPLOYEE_API_URL: 'https://api.quorvane.com/dev-hr/api/public/employee',
  AUTH_SIGNIN_URL: 'https://auth.quorvane.com/api/v1/auth/sign-in/email',
  AUTH_TOKEN_URL: 'https://auth.quorvane.com/api/v1/auth/token',
  EMPLOYEE_PROFILE_API_URL: 'https://api.quorvane.com/dev-hr/api/v1/employee/profile/',
  REVERSE_GEOCODE_ORIGIN: 'https://nominatim.openstreetmap.org',
  AVATAR_SERVICE_ORIGIN: 'https://ui-avatars.com',
  SUPPORT_EMAIL: 'support@quorvane.com',
};

export type AppConfig = typeof configDefaults;

export function resolveConfig(env: Record<string, string | undefined>): AppConfig {
  const config = { ...configDefaults };
  for (const key of Object.keys(config) as (keyof AppConfig)[]) {
    const value = env[key];
    if (value) config[key] = value;
  }
  return config;
}

export function buildConfigDefines(env: Record<string, string | undefined>) {
  return { __QV_CONFIG__: JSON.stringify(resolveConfig(env)) };
}
