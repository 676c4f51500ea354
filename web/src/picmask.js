// picmask in the browser: the engine's own C++ built as WebAssembly, behind a
// small API. Strings cross as UTF-8 bytes, so the engine sees exactly what the
// native library sees for the same UTF-8 text.
import createEngine from '../dist/picmask-engine.mjs';
import { attach as attachBinding } from './attach.js';
import { internals } from './internals.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const strictDecoder = new TextDecoder('utf-8', { fatal: true });
const STATUS = ['complete', 'incomplete', 'refused'];
const REGEX_FLAVORS = ['pcre2', 'ecmascript', 'posix', 'json-schema'];  // the wrapper's numbers

// The fields of wrapper/engine.cpp's Answer record, 32 bits each, in the
// order of its picmask_answer_layout; the module gives their offsets.
const ANSWER_FIELDS = ['status', 'position', 'textLength', 'reasonLength', 'expectedLength', 'text', 'reason',
  'expected', 'caret', 'taken', 'positionInText'];
const FIELD_OPERATIONS = ['type', 'insert', 'deleteBackward', 'deleteForward', 'set', 'state'];

// The longest text the hand-written copies handle; the encoder and decoder
// cost more than a short value's whole check.
const SHORT = 64;

// Writes text as UTF-8 at heap[at], with room bytes there; returns the length.
function writeText(heap, at, text, room) {
  if (text.length <= SHORT) {
    let index = 0;
    while (index < text.length && text.charCodeAt(index) < 0x80) {
      heap[at + index] = text.charCodeAt(index);
      index += 1;
    }
    if (index === text.length) return index;
  }
  return encoder.encodeInto(text, heap.subarray(at, at + room)).written;
}

// Reads UTF-8 at heap[at]; with the strict decoder, bytes that are not
// UTF-8 throw instead of becoming U+FFFD.
function readText(heap, at, length, utf8 = decoder) {
  if (length <= SHORT) {
    let text = '';
    for (let index = 0; index < length; index += 1) {
      const byte = heap[at + index];
      if (byte >= 0x80) return utf8.decode(heap.subarray(at, at + length));
      text += String.fromCharCode(byte);
    }
    return text;
  }
  return utf8.decode(heap.subarray(at, at + length));
}

// Calls into one instance of the module; every answer is copied out at once.
class Engine {
  constructor(module) {
    this.module = module;
    this.answerAddress = module._picmask_answer();
    // Each field's index among the 32-bit words of the heap.
    const layout = module._picmask_answer_layout() >> 2;
    this.field = Object.fromEntries(ANSWER_FIELDS.map((name, index) =>
      [name, (this.answerAddress + module.HEAPU32[layout + index]) >> 2]));
    this.testAt = 0;    // room in the module's input kept for test(), while no other call moves it
    this.testRoom = 0;
  }

  // Writes one or two parts (strings as UTF-8, or bytes) one after the
  // other into the module's input room; placed receives address and length.
  input(first, second, placed) {
    const room = (part) => (part === undefined ? 0 : typeof part === 'string' ? 3 * part.length : part.length);
    let at = this.module._picmask_input(room(first) + room(second));
    this.testRoom = 0;  // the input may have moved
    if (at === 0) throw new RangeError('picmask: out of memory');
    const heap = this.module.HEAPU8;
    for (const part of second === undefined ? [first] : [first, second]) {
      const length = typeof part === 'string' ? writeText(heap, at, part, room(part)) : (heap.set(part, at), part.length);
      placed.push(at, length);
      at += length;
    }
    return placed;
  }

  // The answer; its text as a string, as bytes, or not at all.
  answer(textAs) {
    const { HEAP32, HEAPU32, HEAPU8 } = this.module;
    const field = this.field;
    const textAt = HEAPU32[field.text];
    const textLength = HEAPU32[field.textLength];
    let text = null;
    let exact = true;
    if (textAs === 'string') {
      try {
        text = readText(HEAPU8, textAt, textLength, strictDecoder);
      } catch {
        text = readText(HEAPU8, textAt, textLength);
        exact = false;
      }
    }
    else if (textAs === 'bytes') text = HEAPU8.slice(textAt, textAt + textLength);
    return {
      status: STATUS[HEAP32[field.status]],
      byteOffset: HEAPU32[field.position],
      inText: HEAP32[field.positionInText] === 1,
      text,
      exact,
      reason: readText(HEAPU8, HEAPU32[field.reason], HEAPU32[field.reasonLength]),
      expected: readText(HEAPU8, HEAPU32[field.expected], HEAPU32[field.expectedLength]),
    };
  }

  // The compiled checker of a picture that compiles: verdicts only.
  checker(source) {
    const [at, length] = this.input(source, undefined, []);
    const handle = this.module._picmask_checker_new(at, length);
    if (handle === 0) throw new RangeError('picmask: out of memory');
    return handle;
  }

  // Whether one value is complete: written where the module's input
  // starts, with no answer record.
  test(checker, value, canonical) {
    const module = this.module;
    const flag = canonical ? 1 : 0;
    if (typeof value === 'string' && value.length <= SHORT) {
      // A short value is written into room kept for it.
      if (this.testRoom < 3 * SHORT) this.reserveTest(3 * SHORT);
      const length = writeText(module.HEAPU8, this.testAt, value, this.testRoom);
      return module._picmask_checker_test(checker, this.testAt, length, flag) === 1;
    }
    const [at, length] = this.input(value, undefined, []);
    return module._picmask_checker_test(checker, at, length, flag) === 1;
  }

  reserveTest(size) {
    this.testAt = this.module._picmask_input(size);
    if (this.testAt === 0) throw new RangeError('picmask: out of memory');
    this.testRoom = size;
  }

  // The status codes of many values, in one call: the values one after the
  // other, then their lengths, then a byte each for the answers.
  checkMany(checker, values, canonical) {
    let room = 0;
    for (const value of values) room += typeof asInput(value) === 'string' ? 3 * value.length : value.length;
    const lengthsOffset = (room + 3) & ~3;
    const statusesOffset = lengthsOffset + 4 * values.length;
    const base = this.module._picmask_input(statusesOffset + values.length);
    this.testRoom = 0;
    if (base === 0) throw new RangeError('picmask: out of memory');
    const heap = this.module.HEAPU8;
    const lengths = new Uint32Array(heap.buffer, base + lengthsOffset, values.length);
    let at = base;
    for (let index = 0; index < values.length; index += 1) {
      const value = values[index];
      const length = typeof value === 'string' ? writeText(heap, at, value, 3 * value.length)
        : (heap.set(value, at), value.length);
      lengths[index] = length;
      at += length;
    }
    this.module._picmask_checker_check_all(checker, base, base + lengthsOffset, values.length, base + statusesOffset,
      canonical ? 1 : 0);
    return this.module.HEAPU8.subarray(base + statusesOffset, base + statusesOffset + values.length);
  }

  compile(source) {
    const [at, length] = this.input(source, undefined, []);
    const handle = this.module._picmask_compile(at, length);
    return { handle, answer: handle === 0 ? this.answer(null) : null };
  }

  regex(source, flavorIndex) {
    const [at, length] = this.input(source, undefined, []);
    this.module._picmask_regex(at, length, flavorIndex);
    return this.answer('string');
  }

  call(name, textAs, handle, first, second) {
    const placed = first === undefined ? [] : this.input(first, second, []);
    this.module[name](handle, placed[0], placed[1], placed[2], placed[3]);
    return this.answer(textAs);
  }

  check(handle, value, canonical) {
    const [at, length] = this.input(value, undefined, []);
    this.module._picmask_check(handle, at, length, canonical ? 1 : 0);
    return this.answer(null);
  }

  format(handle, value, strict) {
    const [at, length] = this.input(value, undefined, []);
    this.module._picmask_format(handle, at, length, strict ? 1 : 0);
    return this.answer(typeof value === 'string' ? 'string' : 'bytes');
  }

  // One change of a field: the selection [anchor, caret) in bytes, then the operation.
  fieldEdit(pictureHandle, fieldHandle, operation, data, anchor, caret) {
    const [at, length] = this.input(data, undefined, []);
    this.module._picmask_field_edit(pictureHandle, fieldHandle, FIELD_OPERATIONS.indexOf(operation), at, length,
      anchor, caret);
    const answer = this.answer('string');
    const { HEAPU32, HEAP32 } = this.module;
    return { ...answer, caretByte: HEAPU32[this.field.caret], taken: HEAP32[this.field.taken] === 1 };
  }
}

// The index of the UTF-16 unit that starts the character holding byte
// byteOffset of the UTF-8 form of text (text.length past the end). A lone
// surrogate counts as the three bytes of U+FFFD, as the encoder writes it.
export function utf16Index(text, byteOffset) {
  let bytes = 0;
  for (let units = 0; units < text.length;) {
    const code = text.codePointAt(units);
    bytes += utf8Length(code);
    if (bytes > byteOffset) return units;
    units += code > 0xffff ? 2 : 1;
  }
  return text.length;
}

function utf8Length(code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// The byte offset, in the UTF-8 form of text, of UTF-16 index index.
export function byteOffsetOf(text, index) {
  let bytes = 0;
  for (let units = 0; units < index && units < text.length;) {
    const code = text.codePointAt(units);
    bytes += utf8Length(code);
    units += code > 0xffff ? 2 : 1;
  }
  return bytes;
}

// The engine's field model of one input: its text, caret and selection
// live in the module; positions cross as UTF-16 indexes of the text.
class FieldModel {
  #engine;
  #picture;
  #handle;
  text = '';

  constructor(engine, picture, handle) {
    this.#engine = engine;
    this.#picture = picture;
    this.#handle = handle;
  }

  // operation: type, insert, deleteBackward, deleteForward, set or state;
  // data the key or text; [anchor, caret) the selection in this.text.
  edit(operation, data, anchor, caret) {
    if (this.#handle === 0) throw new Error('picmask: the field has been disposed');
    const answer = this.#engine.fieldEdit(this.#picture(), this.#handle, operation, data ?? '',
      byteOffsetOf(this.text, anchor), byteOffsetOf(this.text, caret));
    this.text = answer.text;
    return { taken: answer.taken, text: answer.text, caret: utf16Index(answer.text, answer.caretByte),
      status: answer.status, position: utf16Index(answer.text, answer.byteOffset), byteOffset: answer.byteOffset,
      reason: answer.reason, expected: answer.expected };
  }

  // The text as the user typed it, without the picture's literals.
  raw() {
    this.#picture();
    this.#engine.module._picmask_field_raw(this.#handle);
    return this.#engine.answer('string').text;
  }

  rest(blank) {
    this.#picture();
    this.#engine.module._picmask_field_rest(this.#handle, blank.charCodeAt(0));
    const answer = this.#engine.answer(null);
    return { fixed: answer.status === 'complete', text: answer.reason };
  }

  dispose() {
    if (this.#handle === 0) return;
    this.#engine.module._picmask_field_free(this.#handle);
    this.#handle = 0;
  }
}

export class PictureError extends Error {
  // message: the engine's own, "picture does not compile at column N: REASON".
  constructor(source, column, position, reason, message) {
    super(message);
    this.name = 'PictureError';
    this.source = source;
    this.column = column;      // 1-based byte column, as the picmask command reports it
    this.position = position;  // index into the picture string (UTF-16 units)
    this.reason = reason;
  }
}

const finalizer = new FinalizationRegistry(({ engine, handle }) => engine.module._picmask_free(handle));
const checkerFinalizer = new FinalizationRegistry(({ engine, handle }) => engine.module._picmask_checker_free(handle));

function asInput(value) {
  if (value instanceof Uint8Array || typeof value === 'string') return value;
  throw new TypeError('picmask: expected a string or a Uint8Array');
}

// Answers for a string give positions in UTF-16 units (of the value, or of
// the formatted text where the position is in it); answers for bytes in bytes.
function located(answer, value) {
  const counted = answer.inText ? answer.text : value;
  const position = typeof value === 'string' ? utf16Index(counted, answer.byteOffset) : answer.byteOffset;
  return { status: answer.status, position, byteOffset: answer.byteOffset, reason: answer.reason,
    expected: answer.expected };
}

export class Picture {
  #engine;
  #handle;
  #checker = 0;
  #checkerToken = {};

  constructor(engine, handle, source) {
    this.#engine = engine;
    this.#handle = handle;
    this.source = source;
    finalizer.register(this, { engine, handle }, this);
  }

  #live() {
    if (this.#handle === 0) throw new Error('picmask: the picture has been disposed');
    return this.#handle;
  }

  // { canonical: true }: complete only when the value is exactly what
  // typing it stores ('Mon', not 'mon'), as picmask check --canonical.
  check(value, options = {}) {
    const answer = this.#engine.check(this.#live(), asInput(value), Boolean(options.canonical));
    return located(answer, value);
  }

  // Whether the value is complete, through the compiled checker: the
  // cheapest question, with no position and no reason.
  test(value, options = {}) {
    return this.#engine.test(this.#fast(), asInput(value), Boolean(options.canonical));
  }

  // The status of each value ('complete', 'incomplete' or 'refused'),
  // through the compiled checker in one call.
  checkMany(values, options = {}) {
    if (!Array.isArray(values)) throw new TypeError('picmask: checkMany takes an array of strings or Uint8Arrays');
    const codes = this.#engine.checkMany(this.#fast(), values, Boolean(options.canonical));
    const statuses = new Array(codes.length);
    for (let index = 0; index < codes.length; index += 1) statuses[index] = STATUS[codes[index]];
    return statuses;
  }

  // The compiled checker, made at the first test or checkMany.
  #fast() {
    this.#live();
    if (this.#checker === 0) {
      this.#checker = this.#engine.checker(this.source);
      checkerFinalizer.register(this, { engine: this.#engine, handle: this.#checker }, this.#checkerToken);
    }
    return this.#checker;
  }

  // Types the value into the picture. A separator the picture has no place
  // for (a space, a tab, ASCII punctuation) is left out; { strict: true }
  // types as the terminal tester does.
  format(value, options = {}) {
    const answer = this.#engine.format(this.#live(), asInput(value), Boolean(options.strict));
    return { text: answer.text, exact: answer.exact, ...located(answer, value) };
  }

  // An anchored regular expression that accepts exactly the values check
  // calls complete: 'ecmascript' (for a pattern attribute, or RegExp with
  // the 'v' flag), 'pcre2' or 'posix'. Throws RangeError when the picture
  // has none, with the reason.
  regex(flavor = 'ecmascript') {
    this.#live();
    const index = REGEX_FLAVORS.indexOf(flavor);
    if (index < 0) throw new TypeError(`picmask: flavor must be one of ${REGEX_FLAVORS.join(', ')}`);
    const answer = this.#engine.regex(this.source, index);
    if (answer.status !== 'complete') throw new RangeError(`picmask: ${answer.reason}`);
    return answer.text;
  }

  explain() {
    const answer = this.#engine.call('_picmask_explain', 'string', this.#live());
    if (answer.status !== 'complete') throw new RangeError(`picmask: ${answer.reason}`);
    return answer.text;
  }

  get disposed() {
    return this.#handle === 0;
  }

  dispose() {
    if (this.#handle === 0) return;
    finalizer.unregister(this);
    this.#engine.module._picmask_free(this.#handle);
    this.#handle = 0;
    if (this.#checker !== 0) {
      checkerFinalizer.unregister(this.#checkerToken);
      this.#engine.module._picmask_checker_free(this.#checker);
      this.#checker = 0;
    }
  }

  // For the input binding: a field model typed through this picture.
  get [internals]() {
    return {
      field: (capacity, strict) => {
        this.#live();
        const handle = this.#engine.module._picmask_field_new(this.#handle, capacity, strict ? 1 : 0);
        if (handle === 0) throw new RangeError('picmask: out of memory');
        return new FieldModel(this.#engine, () => this.#live(), handle);
      },
    };
  }
}

class Picmask {
  #engine;

  constructor(engine) {
    this.#engine = engine;
  }

  picture(source) {
    const { handle, answer } = this.#engine.compile(asInput(source));
    if (handle !== 0) return new Picture(this.#engine, handle, source);
    // No message: the picture compiles, but memory ran out building it.
    if (answer.expected === '') throw new RangeError(`picmask: ${answer.reason}`);
    const position = typeof source === 'string' ? utf16Index(source, answer.byteOffset) : answer.byteOffset;
    throw new PictureError(source, answer.byteOffset + 1, position, answer.reason, answer.expected);
  }

  attach(input, picture, options = {}) {
    if (picture instanceof Picture) return attachBinding(input, picture, options);
    const owned = this.picture(picture);
    try {
      return attachBinding(input, owned, { ...options, ownsPicture: true });
    } catch (error) {
      owned.dispose();
      throw error;
    }
  }
}

let defaultInstance = null;

// Node has no fetch of file URLs: there the .wasm beside the loader is read.
// The module's name is not written where a bundler looks for imports, so
// that a bundle for the browser neither fails on it nor carries it.
const inNode = typeof process === 'object' && typeof process.versions?.node === 'string'
  && typeof window === 'undefined';

async function readEngineFile(url) {
  const fileSystem = 'node:fs/promises';
  const { readFile } = await import(/* @vite-ignore */ /* webpackIgnore: true */ fileSystem);
  return readFile(url);
}

// What a page must do when the engine's file is not where the module looks for it.
function notLoaded(cause, wasmUrl) {
  const where = wasmUrl === undefined
    ? 'picmask-engine.wasm beside the script (the default; a bundler that does not copy it needs load({ wasmUrl }))'
    : `load({ wasmUrl: '${wasmUrl}' })`;
  const message = cause instanceof Error ? cause.message : String(cause);
  return new Error(`picmask: the engine could not be loaded from ${where}: ${message}`, { cause });
}

// Loads the module. options.wasmUrl: where picmask-engine.wasm is, when not
// beside picmask-engine.mjs; options.wasmBinary: its bytes, already fetched.
export function load(options = {}) {
  const custom = options.wasmUrl !== undefined || options.wasmBinary !== undefined;
  if (!custom && defaultInstance) return defaultInstance;
  const settings = {};
  if (options.wasmUrl !== undefined) settings.locateFile = () => String(options.wasmUrl);
  if (options.wasmBinary !== undefined) settings.wasmBinary = options.wasmBinary;
  const bytes = inNode && settings.wasmBinary === undefined
    ? readEngineFile(options.wasmUrl ?? new URL('../dist/picmask-engine.wasm', import.meta.url))
    : undefined;
  const instance = Promise.resolve(bytes)
    .then((binary) => createEngine(binary === undefined ? settings : { ...settings, wasmBinary: binary }))
    .catch((cause) => { throw notLoaded(cause, options.wasmUrl); })
    .then((module) => new Picmask(new Engine(module)));
  if (!custom) {
    defaultInstance = instance;
    instance.catch(() => { defaultInstance = null; });
  }
  return instance;
}

export { attachBinding as attach };
