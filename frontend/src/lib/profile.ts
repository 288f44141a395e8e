// What the front end reads from the employee profile and the access token's claims.
import { config } from './config';
import { firstPresent, isPresent } from './values';

export interface DisplayUser {
  name: string;
  avatar: string;
}

export const PLACEHOLDER_USER: DisplayUser = { name: 'Employee', avatar: '' };
export const GUEST_USER: DisplayUser = { name: 'Guest', avatar: '' };

export function avatarUrl(name: string | undefined, origin: string = config.AVATAR_SERVICE_ORIGIN): string {
  return `${origin}/api/?name=${encodeURIComponent(name || 'User')}&background=818cf8&color=fff`;
}

export function displayUserFromClaims(claims: Record<string, any>): DisplayUser {
  return {
    name: claims.name || claims.displayName || claims.email || 'User',
    avatar: avatarUrl(claims.name),
  };
}

export function displayUserFromProfile(profile: Record<string, any>, previous: DisplayUser): DisplayUser {
  const name = `${profile.first_name ?? ''} ${profile.last_name ?? ''}`.trim();
  return { name: name || previous.name, avatar: profile.avatar || previous.avatar };
}

export function employeeId(profile: Record<string, any> | null | undefined): string {
  if (!profile) return '';
  return firstPresent(profile, ['uuid', 'employee_uuid', 'id']) ?? '';
}

export function companyUUID(profile: Record<string, any> | null | undefined): string {
  return firstPresent(profile, ['company_uuid', 'company.uuid']) ?? '';
}

export function branchUUID(profile: Record<string, any> | null | undefined): string {
  return firstPresent(profile, ['branch_uuid', 'branch.uuid']) ?? '';
}

export function branchCode(profile: Record<string, any> | null | undefined): string {
  return firstPresent(profile, ['branch.code', 'branch_code']) ?? '';
}

export function departmentUUID(source: Record<string, any> | null | undefined): string {
  return firstPresent(source, ['department_uuid', 'department.uuid', 'department.id']) ?? '';
}

/** An employee's job title: `designation.name`, else a text `designation`, else "Employee". */
export function designationOf(person: Record<string, any> | null | undefined): string {
  const designation = person?.designation;
  if (designation && typeof designation === 'object' && isPresent(designation.name)) return designation.name;
  if (typeof designation === 'string' && designation) return designation;
  return 'Employee';
}

export function initialsOf(person: Record<string, any> | null | undefined): string {
  const first = (person?.first_name ?? '').charAt(0);
  const last = (person?.last_name ?? '').charAt(0);
  return (first + last).toUpperCase();
}

/** "Ada Lovelace" → "AL": the first letters of the first two words. */
export function initialsOfName(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word.charAt(0))
    .join('')
    .toUpperCase();
}

export function fullName(person: Record<string, any> | null | undefined): string {
  return `${person?.first_name ?? ''} ${person?.last_name ?? ''}`.trim();
}
