// Naming the people in the analytics' and the kiosk's also-working lists from the branch's employee list.
import { titleCase } from './format';
import { designationOf, fullName, initialsOf } from './profile';

export interface Colleague {
  name: string;
  designation: string;
  avatar: string;
  initials: string;
}

type Employee = Record<string, any>;

function findEmployee(employees: Employee[] | null | undefined, id: string): Employee | undefined {
  return employees?.find((e) => e?.uuid === id);
}

function named(employee: Employee): Colleague {
  return {
    name: fullName(employee) || 'Unknown',
    designation: titleCase(designationOf(employee)),
    avatar: employee.avatar || '',
    initials: initialsOf(employee),
  };
}

const UNKNOWN: Colleague = { name: 'Unknown Employee', designation: 'Employee', avatar: '', initials: '??' };

/** The dashboard shows an id it cannot name by its first characters. */
export function nameDashboardColleague(employees: Employee[] | null | undefined, id: unknown): Colleague {
  if (typeof id !== 'string' || !id) return UNKNOWN;
  const employee = findEmployee(employees, id);
  if (employee) return named(employee);
  return { name: `${id.slice(0, 8)}...`, designation: 'Employee', avatar: '', initials: id.slice(0, 2).toUpperCase() };
}

/** The kiosk shows every unknown id alike. */
export function nameKioskColleague(employees: Employee[] | null | undefined, id: unknown): Colleague {
  const employee = typeof id === 'string' && id ? findEmployee(employees, id) : undefined;
  return employee ? named(employee) : UNKNOWN;
}

const clockInMs = (entry: Record<string, any>) => {
  const ms = entry?.clock_in_time ? new Date(entry.clock_in_time).getTime() : 0;
  return Number.isNaN(ms) ? 0 : ms;
};

/** Earliest clock-in first; a missing time counts as the epoch. */
export function sortByClockIn<T extends Record<string, any>>(entries: T[]): T[] {
  return [...entries].sort((a, b) => clockInMs(a) - clockInMs(b));
}

/** An employee's department: a text `department_uuid` or `department`, else the department object's id. */
export function departmentOfEmployee(employees: Employee[] | null | undefined, id: string): string {
  const employee = employees?.find((e) => e?.uuid === id || e?.id === id);
  if (!employee) return '';
  if (typeof employee.department_uuid === 'string') return employee.department_uuid;
  if (typeof employee.department === 'string') return employee.department;
  return employee.department?.uuid || employee.department?.id || '';
}

/** An employee-list answer as a list: `data` (a list or one object), else the bare list. */
export function employeeListFrom(result: any): Employee[] {
  const data = result?.data ?? result;
  if (Array.isArray(data)) return data;
  return data && typeof data === 'object' ? [data] : [];
}
