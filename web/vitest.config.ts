import { defineConfig } from 'vitest/config';

// A zone with a non-whole-hour offset: date formatting must not assume UTC.
process.env.TZ = 'Asia/Kolkata';

export default defineConfig({
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    env: { TZ: 'Asia/Kolkata' },
    restoreMocks: true,
    // Worker threads start and take a test file faster than child processes; each file still gets
    // its own module graph and environment.
    pool: 'threads',
    // A test's first dynamic import compiles its module graph; on a loaded machine that alone can
    // pass the default 5 s.
    testTimeout: 20_000,
  },
});
