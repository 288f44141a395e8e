import { render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import LivenessReact from '../../src/liveness/LivenessReact.svelte';
import { openPreviewCamera } from '../../src/lib/camera';
import { fail } from '../support/bridge-double';
import { deferred } from '../support/deferred';
import { installCamera } from '../support/fakes';
import { installBridgeDouble } from '../support/install-double';

// The detector needs the cloud; this one reports the end of the analysis as soon as it is shown.
vi.mock('../../src/liveness/livenessIsland', () => ({
  createDetectorHost: () => ({
    render: (props: { onAnalysisComplete: () => Promise<void> }) => void props.onAnalysisComplete(),
    clear: () => {},
    unmount: () => {},
  }),
}));

const CREDENTIALS = { data: { access_key_id: 'AK', secret_access_key: 'SK', session_token: 'ST' } };

function mount(handlers: Record<string, (...a: any[]) => unknown>) {
  installCamera();
  const bridge = installBridgeDouble({
    CreateTemporaryCredentials: () => CREDENTIALS,
    CreateLivenessSession: () => ({ session_id: 'sess-1' }),
    ...handlers,
  });
  const onsuccess = vi.fn();
  const onerror = vi.fn();
  const view = render(LivenessReact, { companyUUID: 'c-1', onsuccess, onerror });
  return { bridge, view, onsuccess, onerror };
}

describe('the liveness host', () => {
  it.each([
    ['answers', () => undefined],
    ['fails', () => fail('core gone')],
  ])('closed while it prepares, it starts nothing more and reports nothing when the core %s', async (_name, answer) => {
    const companySet = deferred();
    const { bridge, view, onsuccess, onerror } = mount({ SetCompanyUUID: () => companySet.promise.then(answer) });
    await vi.waitFor(() => expect(bridge.callsTo('SetCompanyUUID')).toHaveLength(1), { timeout: 3000 });
    view.unmount();
    companySet.resolve(undefined);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(bridge.callsTo('CreateTemporaryCredentials')).toEqual([]);
    expect(bridge.callsTo('CreateLivenessSession')).toEqual([]);
    expect(onerror).not.toHaveBeenCalled();
    expect(onsuccess).not.toHaveBeenCalled();
  });

  it('a failing result shows the error view with "Try Again", and reports the failure', async () => {
    const { onerror, onsuccess } = mount({ GetLivenessResult: () => fail('session expired') });
    expect(await screen.findByRole('button', { name: 'Try Again' }, { timeout: 3000 })).toBeInTheDocument();
    expect(screen.getByText('session expired')).toBeInTheDocument();
    expect(onerror).toHaveBeenCalledWith('session expired');
    expect(onsuccess).not.toHaveBeenCalled();
  });

  it('once closed, face recognition asks for its chosen camera at 640 x 480 again', async () => {
    installCamera();
    const asked: unknown[] = [];
    const open = navigator.mediaDevices.getUserMedia;
    const recorder = async (constraints?: MediaStreamConstraints) => {
      asked.push(constraints);
      return open(constraints);
    };
    navigator.mediaDevices.getUserMedia = recorder;
    const bridge = installBridgeDouble({
      CreateTemporaryCredentials: () => CREDENTIALS,
      CreateLivenessSession: () => ({ session_id: 'sess-1' }),
    });
    const view = render(LivenessReact, { companyUUID: 'c-1', onsuccess: vi.fn(), onerror: vi.fn() });
    await vi.waitFor(() => expect(bridge.callsTo('GetLivenessResult')).toHaveLength(1), { timeout: 3000 });
    const preview = { video: { width: { ideal: 640 }, height: { ideal: 480 }, deviceId: { exact: 'cam-2' } } };
    // While the check is on screen, detailed requests are simplified for the detector...
    await navigator.mediaDevices.getUserMedia(preview);
    expect(asked.at(-1)).toEqual({ audio: undefined, video: true });
    view.unmount();
    // ...and afterwards they reach the camera as asked.
    expect(navigator.mediaDevices.getUserMedia).toBe(recorder);
    await openPreviewCamera('cam-2');
    expect(asked.at(-1)).toEqual(preview);
  });
});
