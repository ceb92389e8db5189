// Debian's Chromium, driven headless, showing the generated loading page byte for byte
// from a made-up origin. Nothing leaves the machine: the page and the navigation it
// starts are answered here and every other request is refused.

import { accessSync, constants, readFileSync } from 'node:fs';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';

export const pageUrl = 'http://lumora.test/loading_page.html';

const usage = {
    LUMORA_LOADING_PAGE: 'the path of the generated loading page (<windows build>/generated/loading_page.html)',
    LUMORA_SITE_ROOT: 'the site root the page refreshes to, without a trailing slash (https://pasar.example)',
};

function required(name) {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set: ${usage[name]}`);
    return value;
}

export const pagePath = required('LUMORA_LOADING_PAGE');
export const siteRoot = required('LUMORA_SITE_ROOT');
export const pageBytes = readFileSync(pagePath);
export const siteRootUrl = new URL(`${siteRoot}/`).href;

function findChromium() {
    if (process.env.LUMORA_CHROMIUM) return process.env.LUMORA_CHROMIUM;
    for (const dir of (process.env.PATH ?? '').split(delimiter)) {
        const candidate = join(dir, 'chromium');
        try {
            accessSync(candidate, constants.X_OK);
            return candidate;
        } catch {
            // not in this directory
        }
    }
    throw new Error('chromium not found: install Debian\'s chromium or set LUMORA_CHROMIUM');
}

export function launchChromium() {
    return chromium.launch({
        executablePath: findChromium(),
        headless: true,
        args: [
            '--disable-gpu',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--no-first-run',
            '--disable-quic',
        ],
    });
}

// Opens the page in a new context and waits for its load event. Whatever the page
// navigates to next (the refresh) is answered "204 No Content", which ends that
// navigation and leaves the loading page on screen: a navigation left pending would also
// hold back every DevTools command to the page until it commits. `leaving` settles with
// that request and the milliseconds since the load event, or with null when none came
// within five seconds.
export async function openLoadingPage(browser, { javaScriptEnabled = true, viewport = { width: 1280, height: 720 } } = {}) {
    const context = await browser.newContext({ javaScriptEnabled, viewport, deviceScaleFactor: 1 });
    let loadedAt;
    let reportLeaving;
    const leaving = new Promise((resolve) => {
        reportLeaving = resolve;
        setTimeout(() => resolve(null), 5000).unref();
    });
    await context.route('**/*', async (route) => {
        const request = route.request();
        if (request.url() === pageUrl) {
            await route.fulfill({ status: 200, contentType: 'text/html', body: pageBytes });
        } else if (request.isNavigationRequest()) {
            reportLeaving({ url: request.url(), afterLoad: Date.now() - loadedAt });
            await route.fulfill({ status: 204 });
        } else {
            await route.abort();
        }
    });
    const page = await context.newPage();
    page.once('load', () => { loadedAt = Date.now(); });
    await page.goto(pageUrl, { waitUntil: 'load' });
    return { context, page, leaving };
}
