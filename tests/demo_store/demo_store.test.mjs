// The demo store that scripts/run.sh shows (tests/support/loopback_site.mjs --demo) as
// a person uses it, in Chromium: the loopback site under the start URL's host, reached
// through the browser's own host mapping, as the shell's runtime reaches it. Keys and
// the wheel come as input events, not as changes made by script.

import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../support/chromium.mjs';
import { checks } from '../support/checks.mjs';

const siteScript = join(dirname(fileURLToPath(import.meta.url)), '..', 'support', 'loopback_site.mjs');
const host = 'pasar.example';
const store = `https://${host}/`;
const viewport = { width: 1024, height: 740 };

let site;
let browser;

// Starts the site and settles with its port once it listens.
function startSite() {
    site = spawn(process.execPath, [siteScript, '--demo', '--host', host, '--title', 'Pasar Demo'],
        { stdio: ['ignore', 'pipe', 'inherit'] });
    return new Promise((resolve, reject) => {
        let output = '';
        site.stdout.on('data', (chunk) => {
            output += chunk;
            const port = output.match(/^port (\d+)$/m)?.[1];
            if (port) resolve(Number(port));
        });
        site.once('exit', (code) => reject(new Error(`the site ended with ${code} before it listened`)));
    });
}

before(async () => {
    const port = await startSite();
    browser = await launchChromium([`--host-resolver-rules=MAP ${host} 127.0.0.1:${port}`, '--ignore-certificate-errors']);
});
after(async () => {
    await browser?.close();
    site?.kill();
});

async function withStore(use) {
    const context = await browser.newContext({ viewport, deviceScaleFactor: 1 });
    try {
        const page = await context.newPage();
        await page.goto(store, { waitUntil: 'load' });
        return await use(page);
    } finally {
        await context.close();
    }
}

const shownProducts = (page) =>
    page.evaluate(() => [...document.querySelectorAll('ul.products li')].filter((card) => !card.hidden)
        .map((card) => card.querySelector('h2').textContent));

test('the search field has the focus when the store opens', async () => {
    await withStore(async (page) => {
        const found = await page.evaluate(() => ({
            title: document.title,
            focused: document.activeElement?.getAttribute('aria-label'),
            products: document.querySelectorAll('ul.products li').length,
        }));
        const check = checks();
        check.equal('document', 'title', 'Pasar Demo', found.title);
        check.equal('document', 'focused element', 'Cari produk', found.focused);
        check.equal('list', 'products', 12, found.products);
        check.done();
    });
});

// What typing into the field leaves of the list, and the count above it.
const searches = [
    { typed: 'kopi', shown: ['Kopi Gayo 250 g', 'Kopi Toraja 250 g'], count: '2 produk' },
    { typed: 'KAIN', shown: ['Batik Tulis Solo', 'Tenun Ikat Sumba', 'Songket Palembang'], count: '3 produk' },
    { typed: 'sólo', shown: ['Batik Tulis Solo'], count: '1 produk' },
    { typed: 'kopi toraja', shown: ['Kopi Toraja 250 g'], count: '1 produk' },
    { typed: 'manado', shown: ['Sambal Roa 3 botol'], count: '1 produk' },
    { typed: 'durian', shown: [], count: 'Tidak ada produk untuk \u201cdurian\u201d' },
];

for (const { typed, shown, count } of searches) {
    test(`typing "${typed}" filters the list as one types`, async () => {
        await withStore(async (page) => {
            await page.keyboard.type(typed);
            const check = checks();
            check.equal('list', 'products shown', shown, await shownProducts(page));
            check.equal('.count', 'text', count, await page.textContent('.count'));
            check.equal('page', 'address', `${store}?q=${encodeURIComponent(typed)}`, page.url());
            // Backspace back to nothing shows every product again.
            for (let i = 0; i < typed.length; ++i) await page.keyboard.press('Backspace');
            check.equal('list', 'products shown after Backspace', 12, (await shownProducts(page)).length);
            check.equal('page', 'address after Backspace', store, page.url());
            check.done();
        });
    });
}

test('Enter opens the first product left, whose page is longer than the window and scrolls with the wheel', async () => {
    await withStore(async (page) => {
        await page.keyboard.type('teh');
        await Promise.all([page.waitForURL(`${store}produk/teh-melati`), page.keyboard.press('Enter')]);
        const height = await page.evaluate(() => document.documentElement.scrollHeight);
        await page.mouse.move(500, 400);
        await page.mouse.wheel(0, 500);
        await page.waitForFunction(() => scrollY > 0);
        const check = checks();
        check.equal('product page', 'title', 'Teh Melati 100 g \u00b7 Pasar Demo', await page.title());
        check.atLeast('product page', 'height (px)', 2 * viewport.height, height);
        check.atLeast('product page', 'scrollY after a wheel turn', 1, await page.evaluate(() => scrollY));
        check.done();
    });
});

test('every link back from a product page leads to the list, and going back finds the words typed', async () => {
    await withStore(async (page) => {
        await page.keyboard.type('madu');
        await Promise.all([page.waitForURL(`${store}produk/madu-hutan`), page.click('ul.products li:not([hidden]) a')]);
        const backLinks = await page.evaluate(() =>
            [...document.querySelectorAll('a[href="/"]')].map((link) => link.textContent.trim()));
        await page.goBack();
        const check = checks();
        check.equal('product page', 'links to the list',
            ['Pasar Demo', '\u2190 Semua produk', 'Lihat produk lain', '\u2190 Kembali ke semua produk'], backLinks);
        check.equal('list after going back', 'search field', 'madu', await page.inputValue('header input'));
        check.equal('list after going back', 'products shown', ['Madu Hutan Sumbawa'], await shownProducts(page));
        await Promise.all([page.waitForURL(`${store}produk/madu-hutan`), page.click('ul.products li:not([hidden]) a')]);
        await Promise.all([page.waitForURL(store), page.click('text=\u2190 Kembali ke semua produk')]);
        check.equal('list from the link at the end', 'title', 'Pasar Demo', await page.title());
        check.equal('list from the link at the end', 'focused element', 'Cari produk',
            await page.evaluate(() => document.activeElement?.getAttribute('aria-label')));
        check.done();
    });
});

test('every product has its page, and an unknown one answers 404 with a link to the list', async () => {
    await withStore(async (page) => {
        const links = await page.evaluate(() => [...document.querySelectorAll('ul.products a')]
            .map((link) => ({ href: link.href, name: link.querySelector('h2').textContent })));
        const check = checks();
        for (const { href, name } of links) {
            const response = await page.goto(href);
            check.equal(href, 'status', 200, response.status());
            check.equal(href, 'title', `${name} \u00b7 Pasar Demo`, await page.title());
        }
        const missing = await page.goto(`${store}produk/durian-montong`);
        check.equal('unknown product', 'status', 404, missing.status());
        check.equal('unknown product', 'link to the list', 1, await page.locator('main a[href="/"]').count());
        check.done();
    });
});
