// Debian's Chromium (or the one LUMORA_CHROMIUM names), headless, driven by
// playwright-core; no browser is ever downloaded.

import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';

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

// `args`: more switches, after the ones that keep it quiet and off the network.
export function launchChromium(args = []) {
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
            ...args,
        ],
    });
}
