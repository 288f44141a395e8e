// Small helpers for reading server answers whose shape varies.

/** The value at a dotted path, or undefined when any step is missing. */
export function at(value: any, path: string): any {
  let current = value;
  for (const part of path.split('.')) {
    if (current === null || current === undefined) return undefined;
    current = current[part];
  }
  return current;
}

export function isPresent(value: unknown): boolean {
  return value !== undefined && value !== null && value !== '';
}

/** The first present value among the paths. */
export function firstPresent(value: any, paths: readonly string[]): any {
  for (const path of paths) {
    const found = at(value, path);
    if (isPresent(found)) return found;
  }
  return undefined;
}

export function errorMessage(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as any).message === 'string') return (error as any).message;
  return '';
}

export const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
