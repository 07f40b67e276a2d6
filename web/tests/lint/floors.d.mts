// Every floor violation under `baseDir` (its src/ folder), sorted.
export function floorViolations(baseDir: string): Promise<string[]>;
