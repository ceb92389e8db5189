// The demo store that scripts/run.sh shows (loopback_site.mjs --demo): a list of products
// at "/" with a search field that has the focus when the page opens and filters the list
// as one types (the words are kept in the address, "/?q=...", so going back finds them), a
// page for each product at "/produk/<slug>", longer than a window, and links back to the
// list on every page. Each page shows the user agent that its own request carried.
import { escapeHtml, noIcon } from './site_html.mjs';

const products = [
  { slug: 'kopi-gayo', name: 'Kopi Gayo 250 g', price: 'Rp 89.000', colour: '#7a4a2a', kind: 'Minuman',
    origin: 'Aceh Tengah', blurb: 'Arabika dataran tinggi, disangrai sedang, dengan rasa cokelat dan rempah.' },
  { slug: 'batik-tulis-solo', name: 'Batik Tulis Solo', price: 'Rp 450.000', colour: '#2a4a7a', kind: 'Kain',
    origin: 'Surakarta', blurb: 'Kain katun primisima 2 m, motif sidomukti, dicanting tangan.' },
  { slug: 'sambal-roa', name: 'Sambal Roa 3 botol', price: 'Rp 120.000', colour: '#a0302a', kind: 'Makanan',
    origin: 'Manado', blurb: 'Ikan roa asap, cabai rawit dan bawang, tanpa pengawet.' },
  { slug: 'tas-anyaman-pandan', name: 'Tas Anyaman Pandan', price: 'Rp 175.000', colour: '#5a7a2a', kind: 'Kerajinan',
    origin: 'Tasikmalaya', blurb: 'Daun pandan laut dianyam rapat, dengan tali kulit sintetis.' },
  { slug: 'teh-melati', name: 'Teh Melati 100 g', price: 'Rp 45.000', colour: '#3a8a6a', kind: 'Minuman',
    origin: 'Slawi', blurb: 'Teh hijau yang diharumkan bunga melati segar, tiga kali.' },
  { slug: 'keripik-tempe', name: 'Keripik Tempe 500 g', price: 'Rp 38.000', colour: '#b08a2a', kind: 'Makanan',
    origin: 'Malang', blurb: 'Tempe tipis dengan bumbu ketumbar dan daun jeruk, renyah.' },
  { slug: 'kopi-toraja', name: 'Kopi Toraja 250 g', price: 'Rp 95.000', colour: '#5a3a22', kind: 'Minuman',
    origin: 'Tana Toraja', blurb: 'Arabika sapan, disangrai gelap, pahitnya lembut dan manis di akhir.' },
  { slug: 'tenun-ikat-sumba', name: 'Tenun Ikat Sumba', price: 'Rp 650.000', colour: '#8a3a5a', kind: 'Kain',
    origin: 'Sumba Timur', blurb: 'Selendang tenun ikat dengan pewarna akar mengkudu dan nila.' },
  { slug: 'gula-aren-cair', name: 'Gula Aren Cair 500 ml', price: 'Rp 42.000', colour: '#9a6a3a', kind: 'Makanan',
    origin: 'Banten', blurb: 'Nira aren yang dimasak perlahan, untuk kopi, es dan kue.' },
  { slug: 'piring-gerabah', name: 'Piring Gerabah Kasongan', price: 'Rp 85.000', colour: '#b0603a', kind: 'Kerajinan',
    origin: 'Bantul', blurb: 'Tanah liat dibakar dan diglasir, aman untuk makanan.' },
  { slug: 'madu-hutan', name: 'Madu Hutan Sumbawa', price: 'Rp 130.000', colour: '#c0902a', kind: 'Makanan',
    origin: 'Sumbawa', blurb: 'Madu lebah liar dari hutan Sumbawa, 350 g, tidak dipanaskan.' },
  { slug: 'songket-palembang', name: 'Songket Palembang', price: 'Rp 1.250.000', colour: '#7a2a3a', kind: 'Kain',
    origin: 'Palembang', blurb: 'Kain songket benang emas, motif lepus, untuk acara resmi.' },
];

const reviews = [
  ['Rina', 5, 'Sampai dalam dua hari, dikemas rapi. Sesuai dengan fotonya.'],
  ['Budi', 4, 'Kualitas bagus untuk harganya. Akan beli lagi.'],
  ['Sari', 5, 'Penjual cepat menjawab pertanyaan. Terima kasih!'],
  ['Agus', 3, 'Barang bagus, tetapi kurirnya terlambat satu hari.'],
  ['Dewi', 5, 'Dibeli untuk hadiah, yang menerima senang sekali.'],
  ['Hendra', 4, 'Persis seperti deskripsi. Kemasan bisa lebih tebal.'],
  ['Putri', 5, 'Ini pembelian ketiga saya di toko ini.'],
  ['Yusuf', 4, 'Bagus. Semoga stoknya selalu ada.'],
];

// Letters without their accents, in lower case: what the search compares.
const fold = (text) => text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();

const style = `
body { margin: 0; font-family: sans-serif; background: #f4f1ea; color: #222; }
[hidden] { display: none !important; }
a { color: inherit; }
header { background: #0f6b4f; color: white; padding: 18px 32px; display: flex; align-items: center; gap: 24px; }
header h1 { margin: 0; font-size: 28px; }
header h1 a { text-decoration: none; }
header form { flex: 1; max-width: 420px; display: flex; }
header input { flex: 1; padding: 8px 12px; border: 0; border-radius: 6px; font-size: 16px; }
main { padding: 24px 32px; max-width: 1100px; }
.count { margin: 0 0 16px; color: #555; }
ul.products { list-style: none; padding: 0; margin: 0; display: grid; grid-template-columns: repeat(3, 1fr); gap: 20px; }
ul.products a { display: block; text-decoration: none; background: white; border-radius: 10px;
  box-shadow: 0 2px 6px rgba(0, 0, 0, .15); overflow: hidden; }
ul.products a:hover, ul.products a:focus { box-shadow: 0 0 0 3px #0f6b4f; outline: none; }
.swatch { height: 110px; display: flex; align-items: center; justify-content: center; }
.swatch img { width: 32px; height: 32px; image-rendering: pixelated; }
ul.products h2 { font-size: 17px; margin: 12px 14px 4px; }
.price { margin: 0 14px 14px; color: #0f6b4f; font-weight: bold; }
.back { display: inline-block; margin: 0 0 16px; color: #0f6b4f; font-weight: bold; }
.product { display: grid; grid-template-columns: 360px 1fr; gap: 28px; background: white; border-radius: 10px;
  padding: 20px; box-shadow: 0 2px 6px rgba(0, 0, 0, .15); }
.product .swatch { height: 300px; border-radius: 8px; }
.product h2 { margin: 0 0 8px; font-size: 26px; }
.product .price { margin: 0 0 12px; font-size: 22px; }
section { margin-top: 28px; line-height: 1.6; }
table { border-collapse: collapse; background: white; }
td, th { text-align: left; padding: 8px 14px; border-bottom: 1px solid #ddd; }
.review { background: white; border-radius: 8px; padding: 12px 16px; margin: 0 0 12px; }
.stars { color: #c0902a; letter-spacing: 2px; }
footer { margin-top: 24px; font-size: 13px; color: #555; }
footer code { word-break: break-all; }
`;

// A page of the store named `store`, whose title is `title`.
function layout(store, title, searchField, body, userAgent) {
  return `<!DOCTYPE html>
<html lang="id-ID">
<head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>${noIcon}
<style>${style}</style></head>
<body>
<header><h1><a href="/">${escapeHtml(store)}</a></h1>
<form action="/" method="get" role="search">${searchField}</form></header>
<main>
${body}
<footer>User-Agent: <code>${escapeHtml(userAgent)}</code></footer></main>
</body>
</html>
`;
}

const searchInput = (extra) =>
  `<input type="search" name="q" placeholder="Cari produk" aria-label="Cari produk" autocomplete="off"${extra}>`;

// Filters the cards by every word typed (name, kind and origin, accents ignored) and
// keeps the words in the address; Enter opens the first product left.
const listScript = `<script>
const field = document.querySelector('header input');
const cards = [...document.querySelectorAll('ul.products li')];
const count = document.querySelector('.count');
const fold = (text) => text.normalize('NFD').replace(/[\\u0300-\\u036f]/g, '').toLowerCase();
function filter() {
  const words = fold(field.value).split(/\\s+/).filter(Boolean);
  let shown = 0;
  for (const card of cards) {
    card.hidden = !words.every((word) => card.dataset.search.includes(word));
    if (!card.hidden) shown++;
  }
  count.textContent = shown ? shown + ' produk' : 'Tidak ada produk untuk \\u201c' + field.value.trim() + '\\u201d';
}
field.addEventListener('input', () => {
  filter();
  history.replaceState(null, '', field.value ? '/?q=' + encodeURIComponent(field.value) : '/');
});
field.form.addEventListener('submit', (event) => {
  event.preventDefault();
  const first = cards.find((card) => !card.hidden);
  if (first) location.href = first.querySelector('a').href;
});
const asked = new URLSearchParams(location.search).get('q');
if (asked) field.value = asked;
filter();
</script>`;

function listPage(title, userAgent) {
  const cards = products
    .map((product) => `<li data-search="${escapeHtml(fold(`${product.name} ${product.kind} ${product.origin}`))}">`
      + `<a href="/produk/${product.slug}"><div class="swatch" style="background:${product.colour}">`
      + `<img src="/pixel.png" alt=""></div><h2>${escapeHtml(product.name)}</h2>`
      + `<p class="price">${escapeHtml(product.price)}</p></a></li>`)
    .join('\n');
  const body = `<p class="count">${products.length} produk</p>
<ul class="products">
${cards}
</ul>
${listScript}`;
  return layout(title, title, searchInput(' autofocus'), body, userAgent);
}

function productPage(title, product, userAgent) {
  const at = products.indexOf(product);
  const others = [1, 2, 3].map((step) => products[(at + step) % products.length]);
  const stars = (count) => '\u2605'.repeat(count) + '\u2606'.repeat(5 - count);
  const body = `<a class="back" href="/">\u2190 Semua produk</a>
<div class="product"><div class="swatch" style="background:${product.colour}"><img src="/pixel.png" alt=""></div>
<div><h2>${escapeHtml(product.name)}</h2><p class="price">${escapeHtml(product.price)}</p>
<p>${escapeHtml(product.blurb)}</p><p>Asal: ${escapeHtml(product.origin)} \u00b7 Kategori: ${escapeHtml(product.kind)}</p>
<p><a href="/">Lihat produk lain</a></p></div></div>
<section><h3>Deskripsi</h3>
<p>${escapeHtml(product.name)} dibuat oleh perajin dan petani kecil di ${escapeHtml(product.origin)}, yang bekerja
sama dengan Pasar sejak toko ini dibuka. Setiap pesanan disiapkan ketika dibayar, sehingga barang yang Anda terima
selalu dari produksi terbaru.</p>
<p>${escapeHtml(product.blurb)} Kami memeriksa setiap barang sebelum dikirim dan membungkusnya dengan kertas daur
ulang. Bila barang rusak dalam perjalanan, kirimkan foto dalam dua hari dan kami menggantinya tanpa biaya.</p>
<p>Pengiriman ke seluruh Indonesia. Pesanan sebelum pukul 14.00 WIB dikirim hari itu juga; pesanan setelahnya pada
hari kerja berikutnya.</p></section>
<section><h3>Spesifikasi</h3>
<table><tr><th>Nama</th><td>${escapeHtml(product.name)}</td></tr>
<tr><th>Kategori</th><td>${escapeHtml(product.kind)}</td></tr>
<tr><th>Asal</th><td>${escapeHtml(product.origin)}</td></tr>
<tr><th>Harga</th><td>${escapeHtml(product.price)}</td></tr>
<tr><th>Kode</th><td>${escapeHtml(product.slug.toUpperCase())}</td></tr></table></section>
<section><h3>Ulasan pembeli</h3>
${reviews.map(([name, count, text]) => `<div class="review"><strong>${escapeHtml(name)}</strong> `
    + `<span class="stars">${stars(count)}</span><p>${escapeHtml(text)}</p></div>`).join('\n')}
</section>
<section><h3>Produk lain</h3><ul>
${others.map((other) => `<li><a href="/produk/${other.slug}">${escapeHtml(other.name)}</a> \u00b7 ${escapeHtml(other.price)}</li>`).join('\n')}
</ul></section>
<p><a class="back" href="/">\u2190 Kembali ke semua produk</a></p>`;
  return layout(title, `${product.name} \u00b7 ${title}`, searchInput(''), body, userAgent);
}

function missingPage(title, userAgent) {
  const body = `<p>Produk ini tidak ada.</p><p><a class="back" href="/">\u2190 Semua produk</a></p>`;
  return layout(title, `Tidak ditemukan \u00b7 ${title}`, searchInput(''), body, userAgent);
}

// The answer to a document request: its status and HTML. `title` is the store's name,
// the list's title and the end of every product's title.
export function storePage(path, title, userAgent) {
  if (path === '/') return { status: 200, html: listPage(title, userAgent) };
  const slug = path.match(/^\/produk\/([a-z-]+)$/)?.[1];
  const product = products.find((candidate) => candidate.slug === slug);
  if (product) return { status: 200, html: productPage(title, product, userAgent) };
  return { status: 404, html: missingPage(title, userAgent) };
}
