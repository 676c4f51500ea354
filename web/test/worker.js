// A module worker that checks values with the engine, for api.test.js.
import { load } from '../src/kpat.js';

const kpat = await load();
self.onmessage = ({ data: [source, value] }) => {
  const picture = kpat.picture(source);
  self.postMessage({ check: picture.check(value), format: picture.format(value).text });
  picture.dispose();
};
self.postMessage('ready');
