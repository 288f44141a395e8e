// The React side of the liveness check: Amazon's detector in its theme provider, mounted into a Svelte-owned element.
import { FaceLivenessDetectorCore, type AwsCredentialProvider } from '@aws-amplify/ui-react-liveness';
import { ThemeProvider } from '@aws-amplify/ui-react';
// The liveness package ships the same sheet as ui-react's; one copy is enough. The build confines it to the host element.
import '@aws-amplify/ui-react-liveness/styles.css';
import { createRoot, type Root } from 'react-dom/client';
import type { TemporaryCredentials } from '../lib/livenessPrep';

export interface DetectorProps {
  region: string;
  sessionId: string;
  credentials: TemporaryCredentials;
  onAnalysisComplete: () => Promise<void>;
  onError: (error: unknown) => void;
}

/** Always hands the detector the temporary credentials the core issued; there is nothing to clear. */
function fixedCredentials(credentials: TemporaryCredentials): AwsCredentialProvider {
  return async () => ({ ...credentials });
}

function Detector({ region, sessionId, credentials, onAnalysisComplete, onError }: DetectorProps) {
  return (
    <ThemeProvider>
      <div style={{ width: '100%', maxWidth: 600, margin: '0 auto', height: '100%' }}>
        <FaceLivenessDetectorCore
          key={sessionId}
          region={region}
          sessionId={sessionId}
          onAnalysisComplete={onAnalysisComplete}
          onError={onError}
          config={{ credentialProvider: fixedCredentials(credentials) }}
        />
      </div>
    </ThemeProvider>
  );
}

export interface DetectorHost {
  render(props: DetectorProps): void;
  /** Removes the detector (and with it its camera stream) but keeps the root for the next attempt. */
  clear(): void;
  unmount(): void;
}

export function createDetectorHost(container: HTMLElement): DetectorHost {
  const root: Root = createRoot(container);
  return {
    render: (props) => root.render(<Detector {...props} />),
    clear: () => root.render(null),
    unmount: () => root.unmount(),
  };
}
