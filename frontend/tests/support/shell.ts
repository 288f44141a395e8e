// Renders the whole front end against a bridge double, as the web view would show it.
import { expect, vi } from 'vitest';
import { render, screen } from '@testing-library/svelte';
import AppShell from '../../src/AppShell.svelte';
import type { Handlers } from './bridge-double';
import { installBridgeDouble } from './install-double';

export async function startApp(handlers: Handlers = {}) {
  const bridge = installBridgeDouble(handlers);
  const view = render(AppShell);
  // Start-up subscribes to events first; waiting for it means the shell is live.
  await vi.waitFor(() => expect(bridge.callsTo('SetAPIBaseURL')).toHaveLength(1));
  return { bridge, view, screen };
}

export function storeKiosk(record: Record<string, unknown>) {
  localStorage.setItem('commonModeDevice', JSON.stringify(record));
}
