// The key under which a Picture hands the input binding its two extra
// engine calls; not part of the package's API.
export const internals = Symbol('picmask internals');
