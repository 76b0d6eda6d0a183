// Runs in the desktop window's page: whether it is drawn dark, and the colour it is drawn on.
await new Promise((done) => setTimeout(done, 1500));
return {
  dark: matchMedia('(prefers-color-scheme: dark)').matches,
  background: getComputedStyle(document.documentElement).backgroundColor,
};
