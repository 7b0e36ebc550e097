import { render } from 'preact';
import { App } from './App';
import { createStore } from './state/store';
import './theme/theme.css';

render(<App store={createStore()} />, document.getElementById('root')!);
