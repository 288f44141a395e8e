import { describe, expect, it } from 'vitest';
import { configDefaults } from '../../build-config';
import { apiBaseURL, withRuntimeOrigins } from '../../src/lib/config';

describe('withRuntimeOrigins', () => {
  it('keeps the build-time values when the core hands over no origins', () => {
    expect(withRuntimeOrigins(configDefaults)).toEqual(configDefaults);
    expect(withRuntimeOrigins(configDefaults, { api: '', auth: undefined })).toEqual(configDefaults);
  });

  it('moves each URL to the origin the core names and keeps its path', () => {
    const config = withRuntimeOrigins(configDefaults, {
      api: 'http://127.0.0.1:4100',
      auth: 'http://127.0.0.1:4200/',
      reverseGeocode: 'http://127.0.0.1:4300/',
    });
    expect(config).toEqual({
      ...configDefaults,
      EMPLOYEE_API_URL: 'http://127.0.0.1:4100/dev-hr/api/public/employee',
      EMPLOYEE_PROFILE_API_URL: 'http://127.0.0.1:4100/dev-hr/api/v1/employee/profile/',
      AUTH_SIGNIN_URL: 'http://127.0.0.1:4200/api/v1/auth/sign-in/email',
      AUTH_TOKEN_URL: 'http://127.0.0.1:4200/api/v1/auth/token',
      REVERSE_GEOCODE_ORIGIN: 'http://127.0.0.1:4300',
    });
    expect(apiBaseURL(config.EMPLOYEE_API_URL)).toBe('http://127.0.0.1:4100');
  });

  it('moves only what is named', () => {
    const config = withRuntimeOrigins(configDefaults, { auth: 'http://127.0.0.1:4200' });
    expect(config.EMPLOYEE_API_URL).toBe(configDefaults.EMPLOYEE_API_URL);
    expect(config.REVERSE_GEOCODE_ORIGIN).toBe(configDefaults.REVERSE_GEOCODE_ORIGIN);
    expect(config.AUTH_TOKEN_URL).toBe('http://127.0.0.1:4200/api/v1/auth/token');
  });
});
