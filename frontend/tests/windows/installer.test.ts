// The Windows installer under Wine, round trip: a silent install (files, Start-menu shortcut, start with the session,
// "Apps & features" entry read back with `reg query`), the installed program through a working day, an upgrade over
// the running program (asked to quit, its data kept), and a silent uninstall that leaves only the data folder.
import { execFile } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import { userInfo } from 'node:os';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { eventually } from '../system/support/stack';
import { useSystem } from '../system/support/system';
import { headlessDay, type Row } from './support/headless-day';

function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (scripts/test-windows sets it)`);
  return value;
}

const installer = required('QV_WINDOWS_INSTALLER');
const version = /Quorvane-Setup-(.+)\.exe$/.exec(basename(installer))?.[1];
const profile = join(required('WINEPREFIX'), 'drive_c', 'users', userInfo().username);
const installFolder = join(profile, 'AppData', 'Local', 'Programs', 'Quorvane');
const shortcut = join(profile, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Quorvane.lnk');
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane';
const RUN_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
// Each Wine program here ends within this, or the test fails rather than waits on.
const WINE_LIMIT_MS = 240_000;

/** Runs a Windows program (a Windows or Linux path) under the suite's Wine prefix; gives its exit code and output.
 * Wine's menu builder stays off: the shortcut must not become a menu entry of the Linux desktop. */
async function wine(program: string, ...args: string[]): Promise<{ code: number; output: string }> {
  try {
    const { stdout, stderr } = await promisify(execFile)(required('QV_WINE'), [program, ...args], {
      env: { ...process.env, WINEDEBUG: '-all', WINEDLLOVERRIDES: 'winemenubuilder.exe=d' },
      timeout: WINE_LIMIT_MS,
      killSignal: 'SIGKILL',
    });
    return { code: 0, output: stdout + stderr };
  } catch (error) {
    const failed = error as { code?: number | string; stdout?: string; stderr?: string };
    if (typeof failed.code !== 'number') throw error;
    return { code: failed.code, output: `${failed.stdout ?? ''}${failed.stderr ?? ''}` };
  }
}

/** The values of a registry key as `reg query` prints them; null when the key (or the one value asked) is not there. */
async function registry(key: string, value?: string): Promise<Record<string, string> | null> {
  const { code, output } = await wine('reg', 'query', key, ...(value ? ['/v', value] : []));
  if (code !== 0) return null;
  const values: Record<string, string> = {};
  for (const line of output.split(/\r?\n/)) {
    const match = /^\s+(\S+)\s+REG_\w+\s+(.*)$/.exec(line);
    if (match) values[match[1]] = match[2].trim();
  }
  return values;
}

/** Gives Wine's later programs the prefix's own profile folders: a running core (scripts/lib/wine-core) points them at
 * its home, and the installer and uninstaller must find the user's Start menu and program folders where the checks
 * below look. */
async function ownProfileFolders(): Promise<void> {
  await promisify(execFile)(fileURLToPath(new URL('../../../scripts/lib/wine-own-profile', import.meta.url)), {
    timeout: WINE_LIMIT_MS,
  });
}

async function install(): Promise<void> {
  await ownProfileFolders();
  const { code, output } = await wine(installer, '/S');
  expect(code, output).toBe(0);
}

beforeAll(install, WINE_LIMIT_MS);
// What a failed run leaves would start with the prefix's next session (the Run entry) or meet the next install.
afterAll(async () => {
  await wine('reg', 'delete', RUN_KEY, '/v', 'Quorvane', '/f');
  await wine('reg', 'delete', UNINSTALL_KEY, '/f');
  rmSync(installFolder, { recursive: true, force: true });
  rmSync(shortcut, { force: true });
}, WINE_LIMIT_MS);

const installedProgram = join(installFolder, 'qv-desktop.exe');
const system = useSystem({}, { QV_WINDOWS_BINARY: installedProgram });

describe('the Windows installer under Wine', () => {
  it('installs for the user alone: files, shortcut, start with the session, "Apps & features" entry', async () => {
    for (const file of ['qv-desktop.exe', 'WebView2Loader.dll', 'uninstall.exe']) {
      expect(existsSync(join(installFolder, file)), file).toBe(true);
    }
    expect(existsSync(shortcut)).toBe(true);
    const program = 'C:\\users\\' + userInfo().username + '\\AppData\\Local\\Programs\\Quorvane\\qv-desktop.exe';
    expect((await registry(RUN_KEY, 'Quorvane'))?.Quorvane?.toLowerCase()).toBe(
      `"${program}" --minimized`.toLowerCase(),
    );
    const entry = await registry(UNINSTALL_KEY);
    expect(entry).toMatchObject({ DisplayName: 'Quorvane', DisplayVersion: version, Publisher: 'Quorvane' });
    expect(entry?.DisplayIcon?.toLowerCase()).toBe(`${program},0`.toLowerCase());
    expect(Number(entry?.EstimatedSize)).toBeGreaterThan(1000);
    const uninstaller = program.replace(/qv-desktop\.exe$/, 'uninstall.exe');
    expect(entry?.UninstallString?.toLowerCase()).toBe(`"${uninstaller}"`.toLowerCase());
    expect(entry?.QuietUninstallString?.toLowerCase()).toBe(`"${uninstaller}" /S`.toLowerCase());
  });

  describe('the installed program', () => headlessDay(system));

  it('upgrades over the running program: asked to quit, it stops in order; its data is there at the next start', async () => {
    const synced = system.core.query<Row>("SELECT * FROM activities WHERE upload_status = 'success'");
    expect(synced.length).toBeGreaterThan(0);

    await install();
    expect(await system.core.ended()).toBe(0);
    expect(system.core.output()).toMatch(/\[SHELL\] Asked to quit - stopping/);
    expect(system.core.output()).toContain('[DB] Store closed');

    await system.core.start();
    await system.core.waitForLine(/Profile UUIDs restored from database/);
    const kept = system.core.query<Row>("SELECT * FROM activities WHERE upload_status = 'success'");
    expect(kept.length).toBeGreaterThanOrEqual(synced.length);
  });

  it('uninstalls silently: program, shortcut and entries gone, the data folder kept', async () => {
    const quiet = (await registry(UNINSTALL_KEY))?.QuietUninstallString;
    const [, uninstaller, args] = /^"([^"]+)"\s*(.*)$/.exec(quiet ?? '') ?? [];
    expect(args).toBe('/S');
    await ownProfileFolders();
    // It runs from a copy of itself in the temporary folder, so that it can remove its own file.
    expect((await wine(uninstaller, args)).code).toBe(0);
    await eventually('the program folder gone', () => (existsSync(installFolder) ? undefined : true), WINE_LIMIT_MS);

    expect(await system.core.ended()).toBe(0);
    expect(existsSync(shortcut)).toBe(false);
    expect(await registry(RUN_KEY, 'Quorvane')).toBeNull();
    expect(await registry(UNINSTALL_KEY)).toBeNull();
    expect(existsSync(join(system.core.dataFolder, 'qv_app.db'))).toBe(true);
  });
});
