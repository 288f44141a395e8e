import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Shell } from '../../src/lib/shell.svelte';
import type { PermissionName } from '../../src/lib/permissions';
import { installBridgeDouble } from '../support/install-double';
import { installCamera, installGeolocation } from '../support/fakes';

describe('permission dialog grants', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function shellMissing(missing: PermissionName) {
    const shell = new Shell();
    shell.permissions = { internet: true, camera: 'granted', location: 'granted', screenshot: 'granted', activity: 'granted' };
    shell.permissions[missing] = 'denied';
    shell.permissionDialogOpen = true;
    return shell;
  }

  async function grant(shell: Shell, name: PermissionName) {
    const done = shell.grantPermission(name);
    await vi.advanceTimersByTimeAsync(1_000);
    await done;
  }

  it.each([
    ['screenshot', 'CheckScreenCapturePermission', ['RequestScreenCapturePermission', 'OpenSystemSettings', 'CheckScreenCapturePermission']],
    ['activity', 'CheckAccessibilityPermission', ['CheckAccessibilityPermission', 'OpenSystemSettings', 'CheckAccessibilityPermission']],
  ] as const)('%s: asks, opens the settings, re-checks after 1 s and closes once all are granted', async (name, check, sequence) => {
    const bridge = installBridgeDouble({ [check]: () => true });
    const shell = shellMissing(name);
    await grant(shell, name);
    expect(bridge.calls.map((c) => c.method)).toEqual(sequence);
    expect(bridge.callsTo('OpenSystemSettings')).toEqual([[name]]);
    expect(shell.permissions[name]).toBe('granted');
    expect(shell.permissionDialogOpen).toBe(false);
  });

  it('stays open while the re-check still says denied', async () => {
    installBridgeDouble({ CheckScreenCapturePermission: () => false });
    const shell = shellMissing('screenshot');
    await grant(shell, 'screenshot');
    expect(shell.permissions.screenshot).toBe('denied');
    expect(shell.permissionDialogOpen).toBe(true);
  });

  it('stays open when another permission is still missing', async () => {
    installBridgeDouble();
    const shell = shellMissing('activity');
    shell.permissions.screenshot = 'denied';
    await grant(shell, 'activity');
    expect(shell.permissions.activity).toBe('granted');
    expect(shell.permissionDialogOpen).toBe(true);
  });

  it.each([
    ['an opening camera', undefined, 'granted', []],
    ['a blocked camera', 'NotAllowedError', 'denied', [['camera']]],
  ])('camera with %s', async (_n, failure, state, settings) => {
    installCamera(failure);
    const bridge = installBridgeDouble();
    const shell = shellMissing('camera');
    await grant(shell, 'camera');
    expect(shell.permissions.camera).toBe(state);
    expect(localStorage.getItem('cameraPermission')).toBe(state);
    expect(bridge.callsTo('OpenSystemSettings')).toEqual(settings);
  });

  it('location without any position opens the location settings', async () => {
    installGeolocation({ code: 1, message: 'denied' });
    const bridge = installBridgeDouble();
    const shell = shellMissing('location');
    await grant(shell, 'location');
    expect(shell.permissions.location).toBe('denied');
    expect(bridge.callsTo('OpenSystemSettings')).toEqual([['location']]);
    expect(shell.permissionDialogOpen).toBe(true);
  });
});
