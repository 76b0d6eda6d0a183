// File helpers shared by the benches.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';

/** The first file called `name` under `folder`, searched depth first; '' when there is none. */
export function findFile(folder: string, name: string): string {
  for (const entry of readdirSync(folder)) {
    const path = join(folder, entry);
    if (entry === name) return path;
    if (statSync(path).isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    }
  }
  return '';
}

/** A floor program of bench/ (`name`.cpp on SQLite), compiled once per change of its source. */
export function floorProgram(name: string): string {
  const source = resolve(`bench/${name}.cpp`);
  const binary = resolve(`build/bench/${name}`);
  if (!existsSync(binary) || statSync(binary).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(resolve('build/bench'), { recursive: true });
    execFileSync('g++', ['-O2', '-std=c++20', source, '-o', binary, '-lsqlite3'], { stdio: 'inherit' });
  }
  return binary;
}
