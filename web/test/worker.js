// A module worker that checks values with the engine, for api.test.js.
import { load } from '../src/picmask.js';

const picmask = await load();
self.onmessage = ({ data: [source, value] }) => {
  const picture = picmask.picture(source);
  self.postMessage({ check: picture.check(value), format: picture.format(value).text });
  picture.dispose();
};
self.postMessage('ready');
