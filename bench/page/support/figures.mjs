// The page benches' figures: order statistics of their timings, and milliseconds as text.

// The value below which a share `q` (0..1) of `xs` lies.
export function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}

export const ms = (v, digits = 3) => v.toFixed(digits) + " ms";
