// Page runtime of the bridge, run before the page's own scripts. Defines window.App.<Method>(...) returning promises,
// window.runtime.EventsOn/EventsOff and window.runtime.BrowserOpenURL over one of three transports: WebKitGTK's
// script-message handler, WebView2's posted messages, or HTTP to the loopback bridge.
(function (config) {
  'use strict';
  const listeners = new Map();

  function dispatch(name, args) {
    for (const callback of (listeners.get(name) || []).slice()) {
      try {
        callback(...args);
      } catch (error) {
        console.error('[FRONTEND] event handler of ' + name + ' failed', error);
      }
    }
  }

  function settle(answer) {
    if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
    return answer.result;
  }

  // Events wait in the core until the page's own scripts have subscribed: the page says when they have.
  function announceReady(post) {
    const ready = () => post({ kind: 'ready' });
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', ready, { once: true });
    } else {
      ready();
    }
  }

  let send;
  let openURL;
  if (config.transport === 'webkit') {
    const handler = window.webkit.messageHandlers.qv;
    const post = (message) => handler.postMessage(JSON.stringify(message));
    send = (method, args) => post({ kind: 'call', method, args }).then((text) => settle(JSON.parse(text)));
    openURL = (url) => { post({ kind: 'openURL', url: String(url) }); };
    Object.defineProperty(window, '__qvDispatch', { value: dispatch });
    announceReady(post);
  } else if (config.transport === 'webview2') {
    // Messages go out as JSON texts; answers (with the call's id) and events come back as JSON values.
    const webview = window.chrome.webview;
    const post = (message) => webview.postMessage(JSON.stringify(message));
    const pending = new Map();
    let nextId = 1;
    webview.addEventListener('message', (message) => {
      const data = message.data;
      if (data.kind === 'event') {
        dispatch(data.name, data.args || []);
      } else if (data.kind === 'answer' && pending.has(data.id)) {
        const { resolve, reject } = pending.get(data.id);
        pending.delete(data.id);
        try {
          resolve(settle(data.answer));
        } catch (error) {
          reject(error);
        }
      }
    });
    send = (method, args) =>
      new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        post({ kind: 'call', id, method, args });
      });
    openURL = (url) => { post({ kind: 'openURL', url: String(url) }); };
    announceReady(post);
  } else {
    const headers = { 'Content-Type': 'application/json', Authorization: 'Bearer ' + config.token };
    send = (method, args) =>
      fetch('/__qv/call', { method: 'POST', headers, body: JSON.stringify({ method, args }) })
        .then((response) => response.json())
        .then(settle);
    openURL = (url) => { window.open(String(url), '_blank', 'noopener'); };
    const events = new EventSource('/__qv/events?token=' + encodeURIComponent(config.token));
    events.onmessage = (message) => {
      const event = JSON.parse(message.data);
      dispatch(event.name, event.args || []);
    };
  }

  const app = {};
  for (const name of config.methods) app[name] = (...args) => send(name, args);
  window.App = Object.freeze(app);
  window.runtime = Object.freeze({
    EventsOn(name, callback) {
      if (!listeners.has(name)) listeners.set(name, []);
      listeners.get(name).push(callback);
      return () => {
        const list = listeners.get(name) || [];
        const index = list.indexOf(callback);
        if (index >= 0) list.splice(index, 1);
      };
    },
    EventsOff(name) {
      listeners.delete(name);
    },
    BrowserOpenURL: openURL,
    // Servers the core was pointed at; the page's configuration prefers them to its own.
    Origins: Object.freeze(Object.assign({}, config.origins)),
  });
})(window.__qvConfig);
