import { describe, expect, it } from 'vitest';
import { isRegistered, registerThisDevice, registrationSucceeded } from '../../src/lib/deviceRegistration';
import { DEFAULT_HANDLERS, fail } from '../support/bridge-double';
import { installBridgeDouble } from '../support/install-double';

const INFO = (DEFAULT_HANDLERS.GetDeviceInfo as () => Record<string, string>)();

describe('registered decision', () => {
  it.each([
    [undefined, false],
    [null, false],
    [0, false],
    [[], false],
    [{}, false],
    [[{ uuid: 'd1' }], true],
    [{ uuid: 'd1' }, true],
    ['yes', true],
    [1, true],
  ])('data %j → %s', (data, expected) => {
    expect(isRegistered(data)).toBe(expected);
  });

  it.each([
    [{ message: 'Device ADDED' }, true],
    [{ message: 'registration Successful' }, true],
    [{ status: 201 }, true],
    [{ status: 200 }, true],
    [{ data: { id: 3 } }, true],
    [{ data: 0, message: 'rejected', status: 409 }, false],
    [{ message: 42 }, false],
    [{}, false],
  ])('register answer %j succeeded: %s', (answer, expected) => {
    expect(registrationSucceeded(answer)).toBe(expected);
  });
});

describe('device registration flow', () => {
  const sleep = () => Promise.resolve();

  it('adopts an existing registration and stores it', async () => {
    const bridge = installBridgeDouble({ CheckDeviceRegistration: () => ({ data: [{ uuid: 'dev-1' }] }) });
    const outcome = await registerThisDevice('TOKEN', { sleep });
    expect(outcome).toEqual({ state: 'registered', device: { uuid: 'dev-1' } });
    expect(bridge.callsTo('CheckDeviceRegistration')).toEqual([[INFO.device_code, 'TOKEN']]);
    expect(bridge.callsTo('RegisterDevice')).toEqual([]);
    expect(JSON.parse(localStorage.getItem('deviceInfo')!)).toEqual({ uuid: 'dev-1' });
  });

  it('registers, then re-checks at most four times 500 ms apart, then stores a record built from the device info', async () => {
    const waits: number[] = [];
    const bridge = installBridgeDouble({
      CheckDeviceRegistration: () => ({ data: [] }),
      RegisterDevice: () => ({ message: 'Device added' }),
    });
    const outcome = await registerThisDevice('TOKEN', { sleep: async (ms) => void waits.push(ms) });
    expect(waits).toEqual([500, 500, 500, 500]);
    expect(bridge.callsTo('CheckDeviceRegistration')).toHaveLength(5);
    expect(bridge.callsTo('RegisterDevice')).toEqual([[INFO, 'TOKEN']]);
    const { device_code, device_name, type, category, os } = INFO;
    expect(outcome.device).toEqual({ device_code, device_name, type, category, os });
    expect(JSON.parse(localStorage.getItem('deviceInfo')!)).toEqual(outcome.device);
  });

  it('stops re-checking as soon as a record with an id appears', async () => {
    const checks = [{ data: [] }, { data: 0 }, { data: { id: 'dev-9' } }];
    const bridge = installBridgeDouble({
      CheckDeviceRegistration: () => checks.shift() ?? fail('checked too often'),
      RegisterDevice: () => ({ status: 201 }),
    });
    const outcome = await registerThisDevice('T', { sleep });
    expect(outcome.device).toEqual({ id: 'dev-9' });
    expect(bridge.callsTo('CheckDeviceRegistration')).toHaveLength(3);
  });

  it.each([
    ['the server error', { error: 'Limit reached', message: 'nope' }, 'Limit reached'],
    ['the server message', { message: 'Device blocked' }, 'Device blocked'],
    ['the fallback', { status: 409 }, 'Device registration failed on server.'],
  ])('a refused registration reports %s', async (_n, answer, error) => {
    installBridgeDouble({ CheckDeviceRegistration: () => ({ data: null }), RegisterDevice: () => answer });
    expect(await registerThisDevice('T', { sleep })).toEqual({ state: 'failed', error });
    expect(localStorage.getItem('deviceInfo')).toBeNull();
  });

  it('a failing call reports its text', async () => {
    installBridgeDouble({ GetDeviceInfo: () => fail('failed to read adapters') });
    expect(await registerThisDevice('T', { sleep })).toEqual({ state: 'failed', error: 'failed to read adapters' });
  });
});
