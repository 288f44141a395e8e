// Puts a bridge double where the core's runtime would be: window.App and window.runtime.
import { BridgeDouble, type Handlers } from './bridge-double';

export function installBridgeDouble(handlers: Handlers = {}): BridgeDouble {
  const double = new BridgeDouble(handlers);
  window.App = new Proxy(
    {},
    { get: (_t, method: string) => (...args: unknown[]) => double.invoke(method, args) },
  ) as Window['App'];
  window.runtime = {
    EventsOn: (name, callback) => double.subscribe(name, callback),
    BrowserOpenURL: (url) => void double.invoke('BrowserOpenURL', [url]),
  };
  return double;
}
