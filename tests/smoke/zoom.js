// Runs in the desktop window's page after the probe pressed the zoom keys: how large it is drawn.
await new Promise((done) => setTimeout(done, 300));
return { ratio: window.devicePixelRatio, width: window.innerWidth };
