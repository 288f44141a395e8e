// Child processes of the end-to-end stack, started with a chosen environment and waited for by line, and free
// loopback ports to give them.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';

export interface Running {
  readonly name: string;
  readonly pid?: number;
  /** Everything it printed so far, standard output and error interleaved. */
  output(): string;
  /** Waits until a line of its output (from offset `from` of `output()` on) matches; fails with what it printed
   * when it ends or time runs out. */
  waitForLine(pattern: RegExp, options?: { timeoutMs?: number; from?: number }): Promise<RegExpMatchArray>;
  /** Sends the signal and waits for the end; gives the exit code (null when a signal ended it). */
  stop(signal?: NodeJS.Signals, timeoutMs?: number): Promise<number | null>;
  /** Waits for it to end by itself; gives the exit code (null when a signal ended it), fails after `timeoutMs`. */
  ended(timeoutMs?: number): Promise<number | null>;
  exited(): boolean;
}

export function startProcess(
  name: string,
  command: string,
  args: string[],
  env: Record<string, string | undefined>,
  cwd?: string,
): Running {
  const child: ChildProcess = spawn(command, args, {
    env: { ...process.env, ...env },
    cwd,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let printed = '';
  let exitCode: number | null | undefined;
  const waiters = new Set<() => void>();
  const notify = () => waiters.forEach((wake) => wake());
  const append = (chunk: Buffer) => {
    printed += chunk.toString('utf8');
    if (process.env.QV_SYSTEM_VERBOSE) process.stderr.write(`[${name}] ${chunk.toString('utf8')}`);
    notify();
  };
  child.stdout?.on('data', append);
  child.stderr?.on('data', append);
  child.on('error', (error) => {
    printed += `\n[${name} could not start: ${error.message}]\n`;
    exitCode = null;
    notify();
  });
  child.on('exit', (code) => {
    exitCode = code;
    notify();
  });

  const until = <T>(check: () => T | undefined, timeoutMs: number, what: string) =>
    new Promise<T>((resolve, reject) => {
      const attempt = () => {
        const value = check();
        if (value !== undefined) {
          done();
          resolve(value);
        } else if (exitCode !== undefined) {
          done();
          reject(new Error(`${name} ended (code ${exitCode}) before ${what}; it printed:\n${printed}`));
        }
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`${name}: no ${what} within ${timeoutMs} ms; it printed:\n${printed}`));
      }, timeoutMs);
      const done = () => {
        clearTimeout(timer);
        waiters.delete(attempt);
      };
      waiters.add(attempt);
      attempt();
    });

  const ended = (timeoutMs: number, after: string) => until(() => exitCode, timeoutMs, `end ${after}`);

  return {
    name,
    pid: child.pid,
    output: () => printed,
    waitForLine: (pattern, { timeoutMs = 30_000, from = 0 } = {}) =>
      until(
        () => {
          for (const line of printed.slice(from).split('\n')) {
            const match = line.match(pattern);
            if (match) return match;
          }
          return undefined;
        },
        timeoutMs,
        `line matching ${pattern}`,
      ),
    async stop(signal = 'SIGTERM', timeoutMs = 30_000) {
      if (exitCode !== undefined) return exitCode;
      child.kill(signal);
      return ended(timeoutMs, `after ${signal}`).finally(() => {
        if (exitCode === undefined) child.kill('SIGKILL');
      });
    },
    ended: (timeoutMs = 30_000) => ended(timeoutMs, 'by itself'),
    exited: () => exitCode !== undefined,
  };
}

/** A loopback port that was free a moment ago. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}
