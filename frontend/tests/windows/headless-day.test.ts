// The Windows core from its build folder through one working day (support/headless-day.ts); a second start on the
// same data folder ends at once.
import { describe, expect, it } from 'vitest';
import { useSystem } from '../system/support/system';
import { headlessDay } from './support/headless-day';

const system = useSystem();

describe('the Windows core under Wine', () => {
  headlessDay(system);

  it('ends a second start on the same data folder at once, and the first one goes on', async () => {
    const printed = await system.core.startAgain();
    expect(printed).toMatch(/Quorvane is already running for this user \(.*\) - not starting a second instance/);
    expect(printed).not.toContain('[DB] Store ready');
    expect(await system.core.call('Greet', 'still here')).toBe("Hello still here, It's show time!");
  });
});
