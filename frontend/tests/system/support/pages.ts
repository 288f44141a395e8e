// The screens of the front end as a user goes through them, in the browser against the real core.
import type { BrowserContext, Page } from 'playwright-core';
import { launchChromium, newAppContext, type BrowserSession } from '../../e2e/support/browser';

export const ACCOUNT = { email: 'alice.moreau@northwind.example', password: 'quorvane-demo' };
/** Another seeded employee; the simulator lets every employee sign in with the account's password. */
export const SECOND_ACCOUNT = { email: 'ben.okafor@northwind.example', password: ACCOUNT.password };
export const BRANCH_CODE = 'QV7K2M';

/** Chromium with a fake camera, the location set to the seeded branch, and the method choice fixed on face
 * recognition (any draw from 0.2 up). */
export async function openBrowser(): Promise<{ chromium: BrowserSession; context: BrowserContext }> {
  const chromium = await launchChromium();
  const context = await newAppContext(chromium);
  await context.grantPermissions(['geolocation']);
  await context.setGeolocation({ latitude: 52.5219, longitude: 13.4132 });
  await context.addInitScript(() => {
    Math.random = () => 0.9;
  });
  return { chromium, context };
}

export async function signIn(page: Page, account = ACCOUNT): Promise<void> {
  await page.getByRole('button', { name: /Individual Mode/ }).click();
  await page.getByLabel('Email').fill(account.email);
  await page.getByLabel('Password', { exact: true }).fill(account.password);
  await page.getByRole('button', { name: 'Login' }).click();
}

/** From the dashboard: "+ Attendance", face recognition, then the action the result dialog offers. */
export async function recordAction(page: Page, action: RegExp): Promise<void> {
  await page.getByRole('button', { name: '+ Attendance' }).click();
  await page.getByRole('button', { name: 'Capture & Recognize' }).click();
  await page.getByRole('heading', { name: 'Live Person Detected' }).waitFor();
  await page.getByRole('button', { name: action }).click();
}

/** From the dashboard: the profile, then "Logout". */
export async function signOut(page: Page): Promise<void> {
  await page.locator('.dashboard .user').click();
  await page.getByRole('button', { name: /Logout/ }).click();
  await page.getByRole('button', { name: /Individual Mode/ }).waitFor();
}
