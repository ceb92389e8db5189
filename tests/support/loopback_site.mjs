// The marketplace on loopback: an https site on 127.0.0.1 (a port of its own choosing)
// with a self-signed certificate for the given host, made with openssl at start-up, so a
// browser reaches it under the start URL's host through its own host mapping. It serves
// one document at "/" (with --onward-title one at "/lanjut"; with --demo, the demo
// store's pages: demo_store.mjs) and a small PNG at "/pixel.png", and writes one JSON
// line per event to the log (the port once it listens, every request with all its
// headers as received, every refused handshake); stdout gets "port N" and one short
// line per request.
//   node loopback_site.mjs --host pasar.example --log site.jsonl [options]
// Titles and the colour may come percent-encoded (UTF-8), as the tests pass them.
//     --title T          the document's title
//     --late-title T     a title the page's script sets once it has loaded
//     --onward-title T   the first answer for "/" goes on to /lanjut once loaded, a
//                        document with the title T; later answers for "/" do not
//     --background C     a solid page background (a CSS colour) and nothing drawn on it
//     --next-background C  with --background: the whole of "/" is a link to "/next", a
//                        page of the colour C that is in turn a link back to "/"
//     --hold-while-exists F  the document's answer is held back while the file F exists
//     --page F           "/" is the HTML file F, and "/pages/N.html" the file N.html beside it
//     --demo             the demo store that scripts/run.sh shows, named by the title
//     --while-exists F   ends once the file F is gone
import { execFileSync } from 'node:child_process';
import { appendFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { parseArgs } from 'node:util';
import { deflateSync } from 'node:zlib';
import { storePage } from './demo_store.mjs';
import { escapeHtml, noIcon } from './site_html.mjs';

const { values: options } = parseArgs({
  options: {
    host: { type: 'string' },
    log: { type: 'string' },
    title: { type: 'string', default: 'Pasar Demo' },
    'late-title': { type: 'string' },
    'onward-title': { type: 'string' },
    background: { type: 'string' },
    'next-background': { type: 'string' },
    'hold-while-exists': { type: 'string' },
    page: { type: 'string' },
    demo: { type: 'boolean', default: false },
    'while-exists': { type: 'string' },
  },
});
for (const name of ['title', 'late-title', 'onward-title', 'background', 'next-background']) {
  if (options[name] !== undefined) options[name] = decodeURIComponent(options[name]);
}
if (!options.host || !/^[A-Za-z0-9.-]+$/.test(options.host)) {
  console.error('loopback_site.mjs: --host <name> is required');
  process.exit(2);
}

// A fresh log: a reader never sees an earlier run's lines.
if (options.log) writeFileSync(options.log, '');
const log = (entry) => {
  if (options.log) appendFileSync(options.log, `${JSON.stringify(entry)}\n`);
};

function makeCertificate(host) {
  const folder = mkdtempSync(join(tmpdir(), 'lumora-site-'));
  const key = join(folder, 'key.pem');
  const certificate = join(folder, 'certificate.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', certificate, '-days', '2', '-subj', `/CN=${host}`,
    '-addext', `subjectAltName=DNS:${host}`], { stdio: ['ignore', 'ignore', 'pipe'] });
  const pair = { key: readFileSync(key), cert: readFileSync(certificate) };
  rmSync(folder, { recursive: true, force: true });
  return pair;
}

// A 16x16 PNG of one colour, written here so the site needs no files.
function solidPng(red, green, blue) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const size = 16;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array(size).fill([red, green, blue]).flat())]);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(Array(size).fill(row)))), chunk('IEND', Buffer.alloc(0))]);
}

function lateTitleScript(title) {
  return `<script>addEventListener('load', () => setTimeout(() => { document.title = ${JSON.stringify(title)}; }, 300));</script>`;
}

// A page of one colour; with a link, the whole page is that link.
function solidPage(colour, link, late = '') {
  const anchor = link ? `<a href="${link}" style="display: block; height: 100%"></a>` : '';
  return `<!DOCTYPE html>
<html lang="id-ID">
<head><meta charset="utf-8"><title>${escapeHtml(options.title)}</title>${noIcon}
<style>html, body { margin: 0; height: 100%; background: ${escapeHtml(colour)}; }</style></head>
<body>${anchor}${late}</body>
</html>
`;
}

function onwardPage(title) {
  return `<!DOCTYPE html>
<html lang="id-ID">
<head><meta charset="utf-8"><title>${escapeHtml(title)}</title>${noIcon}</head>
<body><h1>${escapeHtml(title)}</h1></body>
</html>
`;
}

function plainPage(goesOn = false) {
  const title = escapeHtml(options.title);
  const late = (options['late-title'] ? lateTitleScript(options['late-title']) : '')
    + (goesOn ? "<script>addEventListener('load', () => { location.href = '/lanjut'; });</script>" : '');
  if (options.background) {
    return solidPage(options.background, options['next-background'] ? '/next' : null, late);
  }
  return `<!DOCTYPE html>
<html lang="id-ID">
<head><meta charset="utf-8"><title>${title}</title>${noIcon}</head>
<body><h1>${title}</h1><p><img src="/pixel.png" width="16" height="16" alt=""> Loopback site.</p>${late}</body>
</html>
`;
}

const page = options.demo ? null : options.page ? readFileSync(options.page, 'utf8') : plainPage();
const nextPage = options.background && options['next-background'] ? solidPage(options['next-background'], '/') : null;
// Only plain names beside the page, so that a request never reaches another folder.
const pagesFolder = options.page ? dirname(options.page) : null;
const pageBeside = (path) => {
  const name = /^\/pages\/([a-z0-9-]+\.html)$/.exec(path)?.[1];
  const file = name && pagesFolder ? join(pagesFolder, name) : null;
  return file && existsSync(file) ? readFileSync(file, 'utf8') : null;
};
// The first answer for "/" goes on, when asked to; the answers after it stay.
let onwardPending = options['onward-title'] !== undefined;
const pixel = solidPng(0x0f, 0x6b, 0x4f);
const hold = options['hold-while-exists'];

// Calls `then` once the hold file is gone (at once without one).
function afterHold(then) {
  if (!hold || !existsSync(hold)) {
    then();
    return;
  }
  const timer = setInterval(() => {
    if (!existsSync(hold)) {
      clearInterval(timer);
      then();
    }
  }, 10);
}

const server = createServer(makeCertificate(options.host), (request, response) => {
  const headers = [];
  for (let i = 0; i < request.rawHeaders.length; i += 2) {
    headers.push([request.rawHeaders[i], request.rawHeaders[i + 1]]);
  }
  log({ event: 'request', method: request.method, target: request.url, httpVersion: request.httpVersion, headers });
  const agents = headers.filter(([name]) => name.toLowerCase() === 'user-agent').map(([, value]) => value);
  console.log(`request ${request.method} ${request.url} user-agent (${agents.length}): ${agents.join(' | ')}`);

  const path = request.url.split('?')[0];
  const beside = pageBeside(path);
  if (path === '/pixel.png') {
    response.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store', Connection: 'close' });
    response.end(pixel);
  } else if (path === '/next' && nextPage) {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', Connection: 'close' });
    response.end(nextPage);
  } else if (path === '/' || options.demo) {
    const goesOn = onwardPending && path === '/';
    onwardPending = onwardPending && !goesOn;
    afterHold(() => {
      const { status, html } = options.demo ? storePage(path, options.title, agents.join(' | ')) : { status: 200, html: page };
      response.writeHead(status,
        { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', Connection: 'close' });
      response.end(goesOn ? plainPage(true) : html);
    });
  } else if (beside !== null) {
    response.writeHead(200,
      { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', Connection: 'close' });
    response.end(beside);
  } else if (path === '/lanjut' && options['onward-title'] !== undefined) {
    response.writeHead(200,
      { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', Connection: 'close' });
    response.end(onwardPage(options['onward-title']));
  } else {
    response.writeHead(404, { 'Content-Type': 'text/plain', Connection: 'close' });
    response.end('not found\n');
  }
});

// A browser that does not trust the certificate ends the handshake with an alert.
server.on('tlsClientError', (error) => {
  log({ event: 'tlsRefused', message: error.message });
});

server.listen(0, '127.0.0.1', () => {
  const { port } = server.address();
  log({ event: 'listening', port, host: options.host });
  console.log(`port ${port}`);
});

const stop = () => {
  const leave = () => {
    log({ event: 'stopped' });
    process.exit(0);
  };
  server.close(leave);
  server.closeAllConnections();
  setTimeout(leave, 1000).unref();
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
// Wine starts a Unix program detached from its Windows parent, which can neither end it
// nor hand it a pipe: the site watches a file of the parent's instead.
if (options['while-exists']) {
  setInterval(() => {
    if (!existsSync(options['while-exists'])) stop();
  }, 50);
}
