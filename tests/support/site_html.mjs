// What the loopback site's pages share: text made safe for HTML, and the icon link.

export const escapeHtml = (text) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// The page names its icon, so the browser fetches no /favicon.ico of its own: the site
// sees only what the page itself loads.
export const noIcon = '<link rel="icon" href="data:,">';
