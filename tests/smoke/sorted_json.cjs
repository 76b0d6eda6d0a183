// The window's answers written with every object's members sorted: the web view may hand an
// object back with its members reordered, and the checks compare what they hold, not their order.
const sortedMembers = (_key, value) =>
  value && typeof value === 'object' && !Array.isArray(value) ? Object.fromEntries(Object.entries(value).sort()) : value;

module.exports = (value) => JSON.stringify(value, sortedMembers);
