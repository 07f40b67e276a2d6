import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import darkThemeClass from 'postcss-dark-theme-class';

// The version the page shows is the one it was built as.
const PAGE_VERSION: string = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')).version;

// Modules that make up the named chunks of the page (the rest follows the dynamic imports).
const CHUNKS: [RegExp, string][] = [
  // The entry: the UI library's runtime, the module preload function and the window-mode choice.
  [/\/node_modules\/(react|react-dom|scheduler)\//, 'main'],
  [/vite\/preload-helper/, 'main'],
  [/\/src\/(main\.tsx|pages\/compact\/args\.ts)$/, 'main'],
  [/\/src\/bridge\/shell\/core\.ts$/, 'core'],
  [/\/src\/bridge\/shell\/event\.ts$/, 'event'],
  [/\/src\/bridge\/shell\/window\.ts$/, 'window'],
  [/\/node_modules\/(i18next|react-i18next)\//, 'texts'],
  [/\/src\/shared\/i18n\/(index|languages)\.ts$/, 'texts'],
  [/\/node_modules\/(@reduxjs|redux|redux-thunk|react-redux|immer|reselect|use-sync-external-store)\//, 'store'],
  [/\/src\/(api|app\/store|shared\/store|data\/auth|data\/preferences|features\/auth|(data|features)\/[a-z]+\/[a-zA-Z]+Slice)\b/, 'store'],
  [/\/src\/(bridge\/(registry|errors|types)|shared\/storage)\.ts$/, 'store'],
];

// The dark tokens are written once, under the system's dark scheme in shared/styles/tokens.css; this copies
// them to data-theme="dark" and keeps data-theme="light" out of the system's dark scheme.
export const POSTCSS_PLUGINS = [
  darkThemeClass({ darkSelector: "[data-theme='dark']", lightSelector: "[data-theme='light']", rootSelector: ':root', useWhere: false }),
];

// "store" and "texts" are the two index chunks of the page.
const FILE_NAMES: Record<string, string> = { store: 'index', texts: 'index' };

export default defineConfig({
  plugins: [react()],
  base: '/',
  define: { 'import.meta.env.VITE_APP_VERSION': JSON.stringify(PAGE_VERSION) },
  css: { postcss: { plugins: POSTCSS_PLUGINS } },
  // Development runs only; the program always serves the embedded build.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // Fonts must be files: the policy's font-src 'self' refuses data: addresses.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { main: 'index.html' },
      output: {
        entryFileNames: 'assets/[name]-[hash:8].js',
        chunkFileNames: (chunk) => `assets/${FILE_NAMES[chunk.name] ?? chunk.name}-[hash:8].js`,
        assetFileNames: 'assets/[name]-[hash:8][extname]',
        manualChunks(id) {
          for (const [pattern, name] of CHUNKS) if (pattern.test(id)) return name;
          return undefined;
        },
      },
    },
  },
});
