import type { AppConfig } from '../../build-config.ts';

declare const __QV_CONFIG__: AppConfig;

/** Settings fixed at build time; no service secret belongs here. */
export const config: Readonly<AppConfig> = Object.freeze({ ...__QV_CONFIG__ });

const EMPLOYEE_API_PATH = '/dev-hr/api/public/employee';

/** The API base handed to the core, and the origin of requests the page sends itself. */
export function apiBaseURL(employeeApiUrl: string = config.EMPLOYEE_API_URL): string {
  return employeeApiUrl.replace(EMPLOYEE_API_PATH, '');
}
