// Fakes of the web view's own facilities that jsdom lacks. Each replaces a navigator property for one test;
// restoreNavigator() (run after every test) puts the originals back.

const replaced = new Set<string>();

function replaceOnNavigator(name: string, value: unknown): void {
  Object.defineProperty(navigator, name, { value, configurable: true });
  replaced.add(name);
}

export function restoreNavigator(): void {
  for (const name of replaced) delete (navigator as unknown as Record<string, unknown>)[name];
  replaced.clear();
}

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
  replaceOnNavigator('geolocation', fakeGeolocation(answer));
}

/** Installs a camera that opens (or fails with the given error name). */
export function installCamera(failure?: string): void {
  const stream = { getTracks: () => [{ stop() {} }], getVideoTracks: () => [] };
  replaceOnNavigator('mediaDevices', {
    getUserMedia: async () => {
      if (failure) throw Object.assign(new Error(`${failure} raised`), { name: failure });
      return stream;
    },
    enumerateDevices: async () => [],
  });
}

/** Installs the platform text the web view reports. */
export function installPlatform(platform: string): void {
  replaceOnNavigator('platform', platform);
}

/** Sets the web view's online flag, as the browser does before it fires "online" or "offline". */
export function installOnline(online: boolean): void {
  replaceOnNavigator('onLine', online);
}
