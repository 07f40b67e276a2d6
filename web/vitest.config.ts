import { defineConfig } from 'vitest/config';

// A zone with a non-whole-hour offset: date formatting must not assume UTC.
process.env.TZ = 'Asia/Kolkata';

export default defineConfig({
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    env: { TZ: 'Asia/Kolkata' },
    restoreMocks: true,
  },
});
