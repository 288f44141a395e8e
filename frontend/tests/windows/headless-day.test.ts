// The Windows core from its build folder through one working day (support/headless-day.ts), once per profile of the
// table below; a second start on the same data folder ends at once.
import { describe, expect, it } from 'vitest';
import { useSystem } from '../system/support/system';
import { headlessDay } from './support/headless-day';

// The user's profile folder (home, app data and the data folder in it) is named after the user. In the C.UTF-8
// locale Wine's ANSI code page is 1252: it reads the UTF-8 bytes of "José" as other letters and has none for "社員",
// so only wide names reach these files.
const profiles = [
  { profile: 'an ASCII name', homeName: 'home-' },
  { profile: 'Latin and CJK letters', homeName: 'José 社員-' },
];

describe.each(profiles)('the Windows core under Wine, a profile folder with $profile', ({ homeName }) => {
  const system = useSystem({}, { LC_ALL: 'C.UTF-8' }, homeName);

  headlessDay(system);

  it('ends a second start on the same data folder at once, and the first one goes on', async () => {
    const printed = await system.core.startAgain();
    expect(printed).toMatch(/Quorvane is already running for this user \(.*\) - not starting a second instance/);
    expect(printed).not.toContain('[DB] Store ready');
    expect(await system.core.call('Greet', 'still here')).toBe("Hello still here, It's show time!");
  });
});
