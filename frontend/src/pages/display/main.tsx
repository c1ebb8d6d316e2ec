import { DisplayFrame } from '../../components/chrome/DisplayFrame';
import { renderPage } from '../renderPage';
import { DisplayPage } from './DisplayPage';

renderPage(
  <DisplayFrame>
    <DisplayPage />
  </DisplayFrame>,
);
