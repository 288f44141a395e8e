import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import FaceRecognitionCamera from '../../src/liveness/FaceRecognitionCamera.svelte';
import LivenessReact from '../../src/liveness/LivenessReact.svelte';
import { installCamera } from '../support/fakes';
import { installBridgeDouble } from '../support/install-double';

describe('LivenessReact preparation', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  async function prepare(handlers: Record<string, () => unknown>, companyUUID = 'company-1') {
    installCamera();
    const bridge = installBridgeDouble(handlers);
    const onerror = vi.fn();
    render(LivenessReact, { companyUUID, onsuccess: vi.fn(), onerror });
    expect(screen.getByText('Preparing secure liveness environment...')).toBeInTheDocument();
    await vi.advanceTimersByTimeAsync(600);
    return { bridge, onerror };
  }

  it.each([
    [{ CreateTemporaryCredentials: () => ({ data: {} }) }, 'company-1', 'No credentials returned from server. Please try again.'],
    [
      { CreateTemporaryCredentials: () => ({ access_key_id: 'A' }), CreateLivenessSession: () => ({ data: {} }) },
      'company-1',
      'Failed to create liveness session: no session_id returned',
    ],
    [{}, '', 'Company ID is missing. Please ensure the device is properly registered.'],
  ])('a failing step shows the error view and reports it (%#)', async (handlers, company, message) => {
    const { onerror } = await prepare(handlers, company);
    expect(screen.getByRole('heading', { name: 'Liveness Setup Failed' })).toBeInTheDocument();
    expect(screen.getByText(message)).toBeInTheDocument();
    expect(onerror).toHaveBeenCalledWith(message);
  });

  it('"Try Again" repeats the preparation with a new session request', async () => {
    const { bridge } = await prepare({ CreateTemporaryCredentials: () => ({ data: {} }) });
    expect(bridge.callsTo('SetCompanyUUID')).toEqual([['company-1']]);
    expect(bridge.callsTo('CreateTemporaryCredentials')).toEqual([[{ name: 'liveness-check-app' }]]);
    await fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    await vi.advanceTimersByTimeAsync(600);
    expect(bridge.callsTo('CreateTemporaryCredentials')).toHaveLength(2);
  });

  it('a camera that cannot be opened fails before any call to the core', async () => {
    const bridge = installBridgeDouble();
    installCamera('NotAllowedError');
    const onerror = vi.fn();
    render(LivenessReact, { companyUUID: 'company-1', onsuccess: vi.fn(), onerror });
    await vi.advanceTimersByTimeAsync(600);
    expect(onerror).toHaveBeenCalledWith(
      'Camera access denied or unavailable: NotAllowedError raised. Please ensure your camera is connected and permissions are granted.',
    );
    expect(bridge.calls).toEqual([]);
  });
});

describe('FaceRecognitionCamera', () => {
  it('a refused camera shows the error and "Retry Camera" tries again', async () => {
    installCamera('NotAllowedError');
    installBridgeDouble();
    render(FaceRecognitionCamera, { companyId: 'c', branchId: 'b', onsuccess: vi.fn(), onerror: vi.fn() });
    expect(
      await screen.findByText(
        'Camera access denied: NotAllowedError raised. Please enable camera access in your system settings.',
      ),
    ).toBeInTheDocument();
    installCamera();
    await fireEvent.click(screen.getByRole('button', { name: 'Retry Camera' }));
    expect(await screen.findByRole('button', { name: 'Capture & Recognize' })).toBeEnabled();
  });
});
