// Hands the same file to the user twice, as the page's saveDownload does.
for (let i = 0; i < 2; i += 1) {
  const blob = new Blob([`Kolvanto ${i}\n`], { type: 'text/plain' });
  const address = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = address;
  link.download = 'rapport-essai.txt';
  document.body.appendChild(link);
  link.click();
  link.remove();
  await new Promise((done) => setTimeout(done, 300));
}
return document.location.href;
