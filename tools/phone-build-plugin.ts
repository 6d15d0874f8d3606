// The phone build as an installable offline web app: home-screen tags and a content security
// policy in index.html, the web app manifest with icons drawn from the favicon, and a service
// worker that keeps every emitted file for use with no network.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { type Dirent, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { HtmlTagDescriptor, Plugin, ResolvedConfig } from 'vite';

const name = '案匣';
const manifestFile = 'manifest.webmanifest';
const appleTouchIcon = 'icons/apple-touch-icon-180.png';

// A design token's value from ui/tokens.css, so the colours of the installed app follow the page.
function token(tokens: string, variable: string): string {
  const value = new RegExp(`${variable}:\\s*(#[0-9a-fA-F]{3,8})\\s*;`).exec(tokens)?.[1];
  if (!value) throw new Error(`ui/tokens.css has no ${variable} colour for the phone build`);
  return value;
}

// The host's policy (host/src/platform/scheme.hpp), sent here as a meta element because an
// ordinary web server serves the phone build. Two changes: workers may also come from the page's
// own origin (the service worker, a module worker), and frame-ancestors goes, as a meta element
// cannot carry it (the server sends it).
function pagePolicy(root: string): string {
  const header = readFileSync(path.join(root, 'host/src/platform/scheme.hpp'), 'utf8');
  const literal = /kPagePolicy\s*=\s*((?:\s*"[^"]*")+)\s*;/.exec(header)?.[1];
  if (!literal) throw new Error('kPagePolicy not found in host/src/platform/scheme.hpp');
  const directives = [...literal.matchAll(/"([^"]*)"/g)]
    .map((part) => part[1])
    .join('')
    .split(';')
    .map((directive) => directive.trim())
    .filter((directive) => directive !== '' && !directive.startsWith('frame-ancestors'));
  const workers = directives.findIndex((directive) => directive.startsWith('worker-src'));
  if (workers < 0) throw new Error('kPagePolicy has no worker-src');
  directives[workers] = "worker-src 'self' blob:";
  return directives.join('; ');
}

function png(svg: string, size: number): Buffer {
  try {
    return execFileSync('rsvg-convert', ['--width', String(size), '--height', String(size)], {
      input: svg,
      maxBuffer: 16 * 1024 * 1024,
    });
  } catch (error) {
    throw new Error(
      `rsvg-convert could not draw the ${size} px icon (scripts/setup-deps installs it): ${(error as Error).message}`,
    );
  }
}

// The favicon centred on a solid square, `share` of its side wide: home screens that crop to a
// shape (maskable) or fill transparency with black (iOS) still show the whole mark.
function padded(favicon: string, background: string, share: number): string {
  const inset = ((1 - share) / 2) * 100;
  const inner = favicon
    .replace(/<\?xml[^>]*>/, '')
    .replace(
      '<svg',
      `<svg x="${inset}%" y="${inset}%" width="${share * 100}%" height="${share * 100}%"`,
    );
  return `<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100"><rect width="100" height="100" fill="${background}"/>${inner}</svg>`;
}

function publicFiles(dir: string, prefix = ''): string[] {
  let entries: Dirent[];
  try {
    entries = readdirSync(path.join(dir, prefix), { withFileTypes: true });
  } catch {
    return [];
  }
  return entries.flatMap((entry) => {
    const relative = prefix ? `${prefix}/${entry.name}` : entry.name;
    return entry.isDirectory() ? publicFiles(dir, relative) : [relative];
  });
}

export function phoneBuildPlugin(): Plugin {
  let config: ResolvedConfig;
  let colours: { theme: string; background: string };
  return {
    name: 'vcm-phone-build',
    apply: (_config, env) => env.mode === 'phone' && env.command === 'build',
    configResolved(resolved) {
      config = resolved;
      const tokens = readFileSync(path.join(config.root, 'ui/tokens.css'), 'utf8');
      colours = { theme: token(tokens, '--color-accent'), background: token(tokens, '--color-bg') };
    },
    transformIndexHtml(html) {
      // Before any script, and after the charset, which must come first.
      const charset = /<meta charset="utf-8" \/>\n/;
      if (!charset.test(html)) throw new Error('index.html has no <meta charset="utf-8" />');
      const policy = pagePolicy(config.root);
      const head = html.replace(
        charset,
        (line) => `${line}    <meta http-equiv="Content-Security-Policy" content="${policy}" />\n`,
      );
      const tags: HtmlTagDescriptor[] = [
        { tag: 'link', attrs: { rel: 'manifest', href: manifestFile }, injectTo: 'head' },
        { tag: 'meta', attrs: { name: 'theme-color', content: colours.theme }, injectTo: 'head' },
        { tag: 'link', attrs: { rel: 'apple-touch-icon', href: appleTouchIcon }, injectTo: 'head' },
        {
          tag: 'meta',
          attrs: { name: 'apple-mobile-web-app-capable', content: 'yes' },
          injectTo: 'head',
        },
        {
          tag: 'meta',
          attrs: { name: 'mobile-web-app-capable', content: 'yes' },
          injectTo: 'head',
        },
        {
          tag: 'meta',
          attrs: { name: 'apple-mobile-web-app-title', content: name },
          injectTo: 'head',
        },
        {
          tag: 'meta',
          attrs: { name: 'apple-mobile-web-app-status-bar-style', content: 'default' },
          injectTo: 'head',
        },
      ];
      return { html: head, tags };
    },
    generateBundle: {
      // After index.html is emitted: the service worker's list must hold every file.
      order: 'post',
      handler(_options, bundle) {
        const favicon = readFileSync(path.join(config.root, 'public/favicon.svg'), 'utf8');
        const icons: [string, Buffer][] = [
          ['icons/icon-192.png', png(favicon, 192)],
          ['icons/icon-512.png', png(favicon, 512)],
          ['icons/icon-maskable-512.png', png(padded(favicon, colours.background, 0.7), 512)],
          [appleTouchIcon, png(padded(favicon, colours.background, 0.8), 180)],
        ];
        const files = new Map<string, Uint8Array | string>(icons);
        const manifest = {
          id: './',
          name,
          short_name: name,
          lang: 'zh-Hant-TW',
          start_url: './',
          scope: './',
          display: 'standalone',
          theme_color: colours.theme,
          background_color: colours.background,
          icons: [
            { src: 'icons/icon-192.png', sizes: '192x192', type: 'image/png', purpose: 'any' },
            { src: 'icons/icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
            {
              src: 'icons/icon-maskable-512.png',
              sizes: '512x512',
              type: 'image/png',
              purpose: 'maskable',
            },
          ],
        };
        files.set(manifestFile, `${JSON.stringify(manifest, null, 2)}\n`);
        for (const [fileName, source] of files) this.emitFile({ type: 'asset', fileName, source });

        // With the bundle's files and the public folder's, which Vite copies beside them.
        for (const [fileName, output] of Object.entries(bundle)) {
          files.set(fileName, output.type === 'asset' ? output.source : output.code);
        }
        if (config.publicDir) {
          for (const file of publicFiles(config.publicDir)) {
            if (!files.has(file)) files.set(file, readFileSync(path.join(config.publicDir, file)));
          }
        }
        files.delete('sw.js');
        const names = [...files.keys()].sort();
        const hash = createHash('sha256');
        for (const file of names)
          hash
            .update(`${file}\0`)
            .update(files.get(file) ?? '')
            .update('\0');
        const version = hash.digest('hex').slice(0, 16);
        const template = readFileSync(path.join(config.root, 'tools/phone-sw.js'), 'utf8');
        const worker = template
          .replace("'__VERSION__'", () => JSON.stringify(version))
          .replace('__FILES__', () => JSON.stringify(names));
        this.emitFile({ type: 'asset', fileName: 'sw.js', source: worker });
      },
    },
  };
}
