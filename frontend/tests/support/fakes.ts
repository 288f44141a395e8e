// Fakes of the web view's own facilities that jsdom lacks.

type Position = { latitude: number; longitude: number };
type PositionFailure = { code: number; message: string };

/** A geolocation that answers every request with the given position or failure. */
export function fakeGeolocation(answer: Position | PositionFailure): Geolocation {
  return {
    getCurrentPosition(success, failure) {
      if ('latitude' in answer) success({ coords: answer, timestamp: Date.now() } as unknown as GeolocationPosition);
      else failure?.(answer as GeolocationPositionError);
    },
  } as Geolocation;
}

/** Installs navigator.geolocation for components that use the default facility. */
export function installGeolocation(answer: Position | PositionFailure): void {
  Object.defineProperty(navigator, 'geolocation', { value: fakeGeolocation(answer), configurable: true });
}

/** Installs a camera that opens (or fails with the given error name). */
export function installCamera(failure?: string): void {
  const stream = { getTracks: () => [{ stop() {} }], getVideoTracks: () => [] };
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      getUserMedia: async () => {
        if (failure) throw Object.assign(new Error(`${failure} raised`), { name: failure });
        return stream;
      },
      enumerateDevices: async () => [],
    },
  });
}
