// Given to the window probe before the scripts that use it: polls `find` every 50 ms until it
// answers something, for up to `tries` times; null when it never does.
// eslint-disable-next-line @typescript-eslint/no-unused-vars -- used by the scripts given after it
const until = async (find, tries = 300) => {
  for (let i = 0; i < tries; i++) {
    const found = find();
    if (found) return found;
    await new Promise((done) => setTimeout(done, 50));
  }
  return null;
};
