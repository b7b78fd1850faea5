// Starts belmora-serve on a free loopback port and waits for the address it prints.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import readline from 'node:readline';
import { serveBinary } from './paths.js';

export async function startServer({ args = ['--port', '0'] } = {}) {
  const child = spawn(serveBinary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const lines = readline.createInterface({ input: child.stdout });
  const firstLine = await Promise.race([
    once(lines, 'line').then(([line]) => line),
    once(child, 'exit').then(([code]) => {
      throw new Error(`belmora-serve exited with ${code} before listening: ${stderr}`);
    }),
  ]);
  return {
    url: firstLine,
    process: child,
    stderr: () => stderr,
    firstLine,
    async stop(signal = 'SIGTERM') {
      if (child.exitCode !== null) return child.exitCode;
      child.kill(signal);
      const [code] = await once(child, 'exit');
      return code;
    },
  };
}
