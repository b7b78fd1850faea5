// The small figures the benchmarks print: the median of their samples, milliseconds
// written as seconds, and the machine's load average.
import os from 'node:os';

// The middle value of the samples sorted (of an even count, the upper of the two middle
// ones); the samples are left as they are.
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Milliseconds written as whole milliseconds, "1234 ms".
export const milliseconds = (ms) => `${ms.toFixed(0)} ms`;

// Milliseconds written as seconds with `digits` decimals: secondsIn(1)(1234) is "1.2 s".
export const secondsIn = (digits) => (ms) => `${(ms / 1000).toFixed(digits)} s`;

// Milliseconds written as seconds with two decimals, "1.23 s". It takes the one argument
// only, so that `samples.map(seconds)` does not take the index for a number of decimals.
export const seconds = secondsIn(2);

// The load average of the last 1, 5 and 15 minutes with `digits` decimals: "0.5 / 0.4 / 0.3".
export const load = (digits = 1) =>
  os
    .loadavg()
    .map((value) => value.toFixed(digits))
    .join(' / ');
