// picmask: keystroke validation against input pictures, with the engine's own
// C++ built as WebAssembly.
//
// Strings cross as UTF-8 bytes, so the engine sees what the native library
// sees for the same UTF-8 text. `position` counts UTF-16 units of the string
// passed in (the character that holds the byte, when it is in the middle of
// one); `byteOffset` counts the engine's bytes, and the picmask command's column
// is byteOffset + 1. For a Uint8Array both are byte indexes.

export type Status = 'complete' | 'incomplete' | 'refused';

export interface CheckResult {
  /** complete: every character taken and the value may end; incomplete: more is needed; refused: a character was not taken. */
  status: Status;
  /** Where the value was refused, else its length (UTF-16 units, or bytes for a Uint8Array). */
  position: number;
  /** The same place in bytes of the UTF-8 form. */
  byteOffset: number;
  /** The picmask command's message: "expected a digit, not 'x'", "incomplete, expected a digit"; '' when complete. */
  reason: string;
  /** What the picture expects there: "expected a digit"; '' when complete. */
  expected: string;
}

export interface FormatResult<T = string> extends CheckResult {
  /** The formatted text; when refused, what was formatted before the character at position. */
  text: T;
  /**
   * False when the formatted bytes are not UTF-8, because the picture filled a literal in between the
   * bytes of one character (`@-@` with 'é'): the string then holds U+FFFD for them. Always true for bytes.
   */
  exact: boolean;
}

export interface FormatOptions {
  /** Type as the terminal tester does (default false). */
  strict?: boolean;
}

export interface CheckOptions {
  /** Complete only when the value is exactly what typing it stores (literals in the picture's case, & and ! upper case). */
  canonical?: boolean;
}

export class Picture {
  /** The picture as it was given. */
  readonly source: string | Uint8Array;
  readonly disposed: boolean;
  /**
   * Checks a stored value: replays it and offers Enter. With `canonical`, complete only when the value is
   * exactly what typing it stores ('Mon', not 'mon'), as `picmask check --canonical`: for stored data.
   */
  check(value: string | Uint8Array, options?: CheckOptions): CheckResult;
  /** Whether the value is complete, through the compiled checker: no position, no reason, the cheapest question. */
  test(value: string | Uint8Array, options?: CheckOptions): boolean;
  /** The status of each value, through the compiled checker, in one call. */
  checkMany(values: ReadonlyArray<string | Uint8Array>, options?: CheckOptions): Status[];
  /**
   * Types a raw value into the picture: literals filled in, a space for a literal, and a separator the
   * picture has no place for (a space, a tab, ASCII punctuation) left out. { strict: true } types as the
   * terminal tester does and stops at such a separator.
   */
  format(value: string, options?: FormatOptions): FormatResult<string>;
  format(value: Uint8Array, options?: FormatOptions): FormatResult<Uint8Array>;
  /** The compiled tree as indented text, one element a line. */
  explain(): string;
  /**
   * An anchored regular expression that accepts exactly the values check calls complete,
   * derived from the picture's own automaton. 'ecmascript' (the default) is for a pattern
   * attribute or a RegExp with the 'v' flag; 'pcre2' matches bytes; 'posix' is for PostgreSQL's ~;
   * 'json-schema' is a JSON Schema pattern that JavaScript, Python and Java validators read alike.
   * Throws RangeError with the reason when the picture has none (more than 131072 states, ...).
   */
  regex(flavor?: 'ecmascript' | 'pcre2' | 'posix' | 'json-schema'): string;
  /** Frees the engine's memory for this picture; any later call throws. A FinalizationRegistry frees it otherwise. */
  dispose(): void;
}

export class PictureError extends Error {
  readonly name: 'PictureError';
  readonly source: string | Uint8Array;
  /** 1-based byte column at which compiling failed, as the picmask command reports it. */
  readonly column: number;
  /** The same place as an index into the picture string (UTF-16 units). */
  readonly position: number;
  /** Why: "'{' is never closed". */
  readonly reason: string;
}

export interface AttachOptions {
  /** Class set on the input for a moment when a key or an edit is refused (default 'picmask-refused'). */
  refusedClass?: string;
  /** How long the class stays, in milliseconds (default 400). */
  refusedMs?: number;
  /** Live region that receives the reason of a refusal; by default a visually hidden one is made after the input. */
  status?: HTMLElement;
  /** Type as the terminal tester does: no lead-in literals, no stepping over, strict formatting (default false). */
  strict?: boolean;
  /** The most bytes of UTF-8 the text may hold (default the input's maxlength, else 16384). */
  capacity?: number;
  /**
   * The page's own words for an answer, shown by the validity message (setCustomValidity) and the
   * status element: called with the field's state (a refusal's with status 'refused', its reason and key);
   * by default the engine's reason.
   */
  message?: (answer: FieldState & { key?: string }) => string;
}

export interface Rest {
  /** True when the rest of the picture is one fixed shape: text is that shape, blank at each position to fill. */
  fixed: boolean;
  /** The shape ('___-____'), or what is expected ("expected '-' or the end"). */
  text: string;
}

export interface FieldState extends CheckResult {
  /** The text in the field. */
  text: string;
}

export interface RefusedDetail {
  reason: string;
  /** The key typed, or the first character of the edit that was refused. */
  key: string;
  /** The caret where the refused change was made (UTF-16 units); the text and selection are as they were. */
  position: number;
}

export interface Binding {
  readonly picture: Picture;
  readonly state: FieldState;
  /** The field's text; setting it formats the value first, as a paste does (refused: the text stays). */
  value: string;
  /**
   * The characters the user typed, without the literals the picture stands for itself (the unmasked
   * value: '5551234567' for '(555) 123-4567'); setting it formats them as setting value does.
   */
  raw: string;
  /** What is left to type after the text (blank defaults to '_'). */
  rest(blank?: string): Rest;
  /** Back to the text before the last change the binding made, and forward again. */
  undo(): void;
  redo(): void;
  /** Removes the listeners, the validity message and the attributes the binding set. */
  detach(): void;
}

declare global {
  interface HTMLElementEventMap {
    'picmask:refused': CustomEvent<RefusedDetail>;
    'picmask:change': CustomEvent<FieldState>;
  }
}

export interface Picmask {
  /** Compiles a picture; throws PictureError when it does not compile. */
  picture(source: string | Uint8Array): Picture;
  /**
   * Binds an input; a picture given as a string is compiled, owned by the binding and disposed on detach.
   * The input must be an <input> of type text, search, tel, url or password (a TypeError says so otherwise);
   * binding an input again replaces its first binding, which is detached.
   */
  attach(input: HTMLInputElement, picture: Picture | string, options?: AttachOptions): Binding;
}

export interface LoadOptions {
  /** Where picmask-engine.wasm is, when it is not beside picmask-engine.mjs. */
  wasmUrl?: string | URL;
  /** The module's bytes, already fetched. */
  wasmBinary?: ArrayBuffer;
}

/** Loads the WebAssembly engine; without options every call shares one instance. */
export function load(options?: LoadOptions): Promise<Picmask>;

/** Binds an input to a compiled picture, which stays the caller's; see Picmask.attach. */
export function attach(input: HTMLInputElement, picture: Picture, options?: AttachOptions): Binding;

/** Index of the UTF-16 unit that starts the character holding byte byteOffset of text's UTF-8 form. */
export function utf16Index(text: string, byteOffset: number): number;
