// jsPDF reaches for these modules only to draw HTML, SVG or PNG images, which the report never
// does; the page build points them here so that they stay out of the embedded files.
export default undefined;

export function decode(): never {
  throw new Error('PNG images are not supported in reports');
}
