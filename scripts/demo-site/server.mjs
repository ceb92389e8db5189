// A stand-in for the marketplace on loopback, for scripts/run.sh: answers every request
// with one page, prints the port it listens on first, then one line per request with
// every User-Agent header the request carried.
import { createServer } from 'node:http';

const title = process.argv[2] ?? 'Pasar Demo';
const escapeHtml = (text) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

const page = `<!DOCTYPE html>
<html lang="id-ID">
<head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head>
<body><h1>${escapeHtml(title)}</h1><p>Demo site on loopback.</p></body>
</html>
`;

const server = createServer((request, response) => {
  const agents = [];
  for (let i = 0; i < request.rawHeaders.length; i += 2) {
    if (request.rawHeaders[i].toLowerCase() === 'user-agent') {
      agents.push(request.rawHeaders[i + 1]);
    }
  }
  console.log(`request ${request.method} ${request.url} user-agent (${agents.length}): ${agents.join(' | ')}`);
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', Connection: 'close' });
  response.end(page);
});

server.listen(0, '127.0.0.1', () => {
  console.log(`port ${server.address().port}`);
});

const stop = () => {
  server.close(() => process.exit(0));
  setTimeout(() => process.exit(0), 2000).unref();
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
