import type { AppConfig } from '../../build-config.ts';
import type { RuntimeOrigins } from './bridge.ts';

declare const __QV_CONFIG__: AppConfig;

/** The build-time settings with the origins the core hands over at run time put in place of theirs, so one build
 * serves whichever servers the core was pointed at. No service secret belongs here. */
export function withRuntimeOrigins(built: AppConfig, origins: RuntimeOrigins = {}): AppConfig {
  const moved = (url: string, origin: string | undefined) => {
    if (!origin) return url;
    const { pathname, search } = new URL(url);
    return origin.replace(/\/+$/, '') + pathname + search;
  };
  return {
    ...built,
    EMPLOYEE_API_URL: moved(built.EMPLOYEE_API_URL, origins.api),
    EMPLOYEE_PROFILE_API_URL: moved(built.EMPLOYEE_PROFILE_API_URL, origins.api),
    AUTH_SIGNIN_URL: moved(built.AUTH_SIGNIN_URL, origins.auth),
    AUTH_TOKEN_URL: moved(built.AUTH_TOKEN_URL, origins.auth),
    REVERSE_GEOCODE_ORIGIN: origins.reverseGeocode?.replace(/\/+$/, '') || built.REVERSE_GEOCODE_ORIGIN,
  };
}

export const config: Readonly<AppConfig> = Object.freeze(
  withRuntimeOrigins(__QV_CONFIG__, typeof window === 'undefined' ? undefined : window.runtime?.Origins),
);

const EMPLOYEE_API_PATH = '/dev-hr/api/public/employee';

/** The API base handed to the core, and the origin of requests the page sends itself. */
export function apiBaseURL(employeeApiUrl: string = config.EMPLOYEE_API_URL): string {
  return employeeApiUrl.replace(EMPLOYEE_API_PATH, '');
}
