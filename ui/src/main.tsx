import { render } from 'preact';
import { App } from './App';
import { createStore } from './state/store';
import { settleTextFont } from './theme/fontStack';
import './theme/theme.css';

settleTextFont();
render(<App store={createStore()} />, document.getElementById('root')!);
